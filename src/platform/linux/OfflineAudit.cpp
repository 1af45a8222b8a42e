/*
 * Picks what one run reads as its Windows. With no root given, it uses the process environment's
 * prefix, read through a HiveRegistry over that prefix, and the fixed "Integrity.dat" database
 * name. With a root given, it first checks the installation with findWindowsInstallation. It then
 * reads the installation's binary software, user and system hives. The integrity database is named
 * after the installation's MachineGuid and root, and the run gets a notice that says what is read
 * from where.
 */
#include "platform/linux/OfflineAudit.h"

#include "platform/linux/WindowsInstallation.h"
#include "platform/linux/registry/BinaryHiveRegistry.h"
#include "platform/linux/registry/HiveRegistry.h"

namespace korvalen::platform::linux_env {
namespace fs = std::filesystem;
namespace {

// The MachineGuid string under HKLM\Software\Microsoft\Cryptography, or nothing when the key
// cannot be opened, the query fails or the value is not REG_SZ.
std::optional<std::string> machineGuid(Registry& registry) {
    HKEY key = 0;
    if (registry.RegOpenKeyExA(HKEY_LOCAL_MACHINE, "Software\\Microsoft\\Cryptography", 0, KEY_READ, &key) !=
        ERROR_SUCCESS) {
        return std::nullopt;
    }
    std::uint32_t type = 0;
    std::uint8_t data[128];
    std::uint32_t size = sizeof data;
    const long rc = registry.RegQueryValueExA(key, "MachineGuid", &type, data, &size);
    // Closed before rc is checked, so the key is released on the failing path as well.
    registry.RegCloseKey(key);
    if (rc != ERROR_SUCCESS || type != REG_SZ) return std::nullopt;
    // The returned size can count the string's terminating NULs, which are stripped so the name
    // built from it has none.
    std::string guid(reinterpret_cast<const char*>(data), size);
    while (!guid.empty() && guid.back() == '\0') guid.pop_back();
    return guid;
}

// A path inside the installation as Windows writes it, in the letter case found on the disk.
std::string inside(const fs::path& root, const fs::path& file) {
    std::string out;
    // Each part below the root is joined with backslashes: root /mnt/win and file
    // /mnt/win/Windows/System32/config/SOFTWARE give Windows\System32\config\SOFTWARE.
    for (const auto& part : file.lexically_relative(root)) out += (out.empty() ? "" : "\\") + part.string();
    return out;
}

}  // namespace

std::variant<RunEnvironment, std::string> chooseRunEnvironment(const std::optional<std::string>& windowsRoot,
                                                               const std::optional<std::string>& windowsUser,
                                                               const std::filesystem::path& applicationFolder) {
    if (!windowsRoot) {
        auto environment = WindowsEnvironment::fromProcessEnvironment();
        auto registry = std::make_unique<hive::HiveRegistry>(environment.prefix());
        return RunEnvironment{std::move(environment), std::move(registry), "Integrity.dat", {}};
    }
    auto found = findWindowsInstallation(*windowsRoot, windowsUser);
    // The finder's message becomes one line for the user, e.g. "korvalen: " + message + ".".
    if (auto* error = std::get_if<std::string>(&found)) return "korvalen: " + *error + ".";
    auto& installation = std::get<WindowsInstallation>(found);

    auto registry = std::make_unique<hive::BinaryHiveRegistry>(installation.softwareHive, installation.userHive,
                                                               installation.systemHive);
    // The registry is moved into the run first, so machineGuid reads through run.registry before
    // the name is set.
    RunEnvironment run{installation.environment, std::move(registry), {}, {}};
    run.integrityFileName = auditIntegrityFileName(machineGuid(*run.registry), installation.root);
    // An empty user name means no profile was found, and the notice says HKEY_CURRENT_USER is
    // empty.
    const std::string userPart = installation.user.empty()
                                     ? "HKEY_CURRENT_USER is empty: the installation has no user profile"
                                     : "HKEY_CURRENT_USER from " + inside(installation.root, installation.userHive) +
                                           " (user " + installation.user + ")";
    run.notice = "korvalen: auditing the Windows installation in " + installation.root.string() +
                 " (nothing is written there).\n"
                 "  Registry watcher: HKEY_LOCAL_MACHINE\\Software from " +
                 inside(installation.root, installation.softwareHive) + ", " + userPart +
                 ".\n"
                 "  Integrity checker: checks the installation's Windows\\System folder, not Windows\\System32 "
                 "(where most of this Windows' system files are); its records are kept in " +
                 (applicationFolder / run.integrityFileName).string() + ".";
    return run;
}

}  // namespace korvalen::platform::linux_env
