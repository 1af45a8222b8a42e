/*
 * Finds and checks a Windows installation on a mounted disk, mapping its root folder as drive C:
 * and reaching every Windows path through WindowsEnvironment's case-insensitive lookup.
 * findWindowsInstallation checks that the root is a readable folder and requires the SOFTWARE hive
 * file, taking the SYSTEM hive when present. It then lists profiles with userProfiles and picks
 * the user, returning either the filled installation or a one-line message. auditIntegrityFileName
 * derives a file name from a well-formed MachineGuid or, failing that, from a hash of the root's
 * path.
 */
#include "platform/linux/WindowsInstallation.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "platform/linux/FileKind.h"
#include "text/Cp1252.h"
#include "text/Text.h"

namespace korvalen::platform::linux_env {
namespace fs = std::filesystem;
namespace {

const char* const kSoftwareHive = "C:\\Windows\\System32\\config\\SOFTWARE";
const char* const kSystemHive = "C:\\Windows\\System32\\config\\SYSTEM";
// Compared against names upper-cased through Windows-1252, so "Public" or "all users" are skipped
// as well.
const char* const kNotProfiles[] = {"DEFAULT", "PUBLIC", "DEFAULT USER", "ALL USERS"};

std::string upper(const std::string& utf8) { return text::toUpper(text::utf8ToCp1252(utf8)); }

std::string quoted(const std::string& s) { return "\"" + s + "\""; }

// The folder as an existing regular file or folder, found without regard to letter case.
std::optional<fs::path> existing(const WindowsEnvironment& environment, const std::string& windowsPath, bool folder) {
    // stat follows links, so a link to a regular file or folder counts as that kind.
    auto host = environment.toHost(windowsPath);
    if (!host) return std::nullopt;
    struct stat st {};
    if (::stat(host->c_str(), &st) != 0) return std::nullopt;
    if (folder ? !S_ISDIR(st.st_mode) : !S_ISREG(st.st_mode)) return std::nullopt;
    return host;
}

// What stands at the path when it is there but is not a regular file ("a FIFO", "a folder").
std::optional<std::string> otherThanFile(const WindowsEnvironment& environment, const std::string& windowsPath) {
    auto host = environment.toHost(windowsPath);
    struct stat st {};
    if (!host || ::stat(host->c_str(), &st) != 0 || S_ISREG(st.st_mode)) return std::nullopt;
    return fileKindName(st.st_mode);
}

std::optional<std::int64_t> modifiedNs(const fs::path& file) {
    struct stat st {};
    if (::stat(file.c_str(), &st) != 0) return std::nullopt;
    // Seconds and nanoseconds as one count: 3 s and 250 ns give 3000000250.
    return static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
}

std::string profileHivePath(const std::string& profile) {
    return "C:\\Users\\" + text::utf8ToCp1252(profile) + "\\NTUSER.DAT";
}

}  // namespace

std::vector<std::string> userProfiles(const WindowsEnvironment& environment) {
    std::vector<std::string> profiles;
    const auto users = existing(environment, "C:\\Users", true);
    if (!users) return profiles;
    std::error_code ec;
    for (fs::directory_iterator it(*users, ec); !ec && it != fs::directory_iterator(); it.increment(ec)) {
        const std::string name = it->path().filename().string();
        // Junctions show as links on a mounted disk; a link is never a profile of its own.
        std::error_code linkEc;
        // The link test comes first because is_directory follows links and would accept a junction
        // to a folder.
        if (it->is_symlink(linkEc) || !it->is_directory(linkEc)) continue;
        if (std::find(std::begin(kNotProfiles), std::end(kNotProfiles), upper(name)) != std::end(kNotProfiles)) {
            continue;
        }
        // A name Windows-1252 cannot hold cannot be reached as a Windows path.
        if (!text::utf8ToCp1252Exact(name)) continue;
        // Only a folder with a regular NTUSER.DAT file is a profile; the name kept is the host
        // spelling in UTF-8.
        if (existing(environment, profileHivePath(name), false)) profiles.push_back(name);
    }
    std::sort(profiles.begin(), profiles.end());
    return profiles;
}

std::variant<WindowsInstallation, std::string> findWindowsInstallation(const std::string& root,
                                                                       const std::optional<std::string>& user) {
    struct stat st {};
    if (::stat(root.c_str(), &st) != 0) {
        // A missing path and a path through a non-folder get the plain message; any other stat
        // error is reported with its system text.
        if (errno == ENOENT || errno == ENOTDIR) return "the folder " + quoted(root) + " does not exist";
        return "cannot read the folder " + quoted(root) + ": " + std::strerror(errno);
    }
    if (!S_ISDIR(st.st_mode)) return quoted(root) + " is not a folder";
    // A folder that can be stat'ed but not listed is reported here, before any lookup below would
    // quietly find nothing in it.
    DIR* listing = ::opendir(root.c_str());
    if (listing == nullptr) return "cannot read the folder " + quoted(root) + ": " + std::strerror(errno);
    ::closedir(listing);

    std::error_code ec;
    const fs::path canonical = fs::canonical(root, ec);
    if (ec) return "cannot read the folder " + quoted(root) + ": " + ec.message();
    // Drive C: is the canonical root, so every later Windows path resolves inside this
    // installation.
    WindowsInstallation found{canonical, WindowsEnvironment::withDriveC(canonical), {}, {}, {}, {}};
    const auto software = existing(found.environment, kSoftwareHive, false);
    if (!software) {
        // Something other than a regular file at the SOFTWARE hive's place gets its own message
        // naming what it is.
        if (const auto kind = otherThanFile(found.environment, kSoftwareHive)) {
            return quoted(root) + " cannot be audited: its Windows\\System32\\config\\SOFTWARE is " + *kind +
                   ", not the registry hive file it should be";
        }
        return quoted(root) + " is not the root of a Windows installation (it holds no " +
               "Windows\\System32\\config\\SOFTWARE)";
    }
    found.softwareHive = *software;
    // Only services and boot programs come from it: an installation without one is still audited.
    if (const auto system = existing(found.environment, kSystemHive, false)) found.systemHive = *system;

    const auto profiles = userProfiles(found.environment);
    std::string list;
    // Profile names joined with ", " for the message below.
    for (const auto& p : profiles) list += (list.empty() ? "" : ", ") + p;
    if (user) {
        const auto match = std::find_if(profiles.begin(), profiles.end(),
                                        [&](const std::string& p) { return upper(p) == upper(*user); });
        if (match == profiles.end()) {
            // A profile folder whose NTUSER.DAT is no file is named as what it is.
            if (text::utf8ToCp1252Exact(*user)) {
                if (const auto other = otherThanFile(found.environment, profileHivePath(*user))) {
                    return quoted(*user) + " has no user profile to audit in " + quoted(root) + ": its NTUSER.DAT is " +
                           *other + ", not the registry hive file it should be";
                }
            }
            return quoted(*user) + " is not a user profile of the Windows installation in " + quoted(root) +
                   (profiles.empty() ? " (it has none)" : " (its profiles: " + list + ")");
        }
        found.user = *match;
    } else if (!profiles.empty()) {
        // The profile whose hive changed last is the one most likely in use; ties go to the first name.
        std::optional<std::int64_t> latest;
        for (const auto& p : profiles) {
            // toHost gives a path for these "C:\" paths since drive C: is mapped; a hive whose
            // time cannot be read is passed over, and the strict comparison keeps the earlier name
            // on a tie.
            const auto when = modifiedNs(*found.environment.toHost(profileHivePath(p)));
            if (when && (!latest || *when > *latest)) {
                latest = when;
                found.user = p;
            }
        }
        // When no hive's time could be read, the first name in sorted order is taken.
        if (found.user.empty()) found.user = profiles.front();
    }
    if (!found.user.empty()) found.userHive = *found.environment.toHost(profileHivePath(found.user));
    return found;
}

std::string auditIntegrityFileName(const std::optional<std::string>& machineGuid, const fs::path& root) {
    // The identity becomes part of a file name: only a plain GUID is taken as it is.
    const auto wellFormed = [](const std::string& guid) {
        // A plain GUID: 36 characters, dashes at 8, 13, 18 and 23, hex digits everywhere else.
        if (guid.size() != 36) return false;
        for (std::size_t i = 0; i < guid.size(); ++i) {
            const bool dash = i == 8 || i == 13 || i == 18 || i == 23;
            const char c = guid[i];
            if (dash ? c != '-' : !std::isxdigit(static_cast<unsigned char>(c))) return false;
        }
        return true;
    };
    if (machineGuid && wellFormed(*machineGuid)) {
        std::string lower = *machineGuid;
        // Lower-cased, so the same GUID in either case names the same file.
        for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        return "Integrity-" + lower + ".dat";
    }
    // FNV-1a over the root's path.
    std::uint64_t hash = 0xcbf29ce484222325u;
    // Hashes the host bytes of the root's path, so another mount point of the same disk gives
    // another name.
    for (const unsigned char c : root.native()) {
        hash ^= c;
        hash *= 0x100000001b3u;
    }
    char hex[17];
    // Sixteen zero-padded hex digits; the buffer holds one more byte for the terminating NUL.
    std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(hash));
    return std::string("Integrity-path-") + hex + ".dat";
}

}  // namespace korvalen::platform::linux_env
