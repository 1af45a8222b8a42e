#include "platform/linux/DataLocation.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>
#include <system_error>
#include <vector>

namespace korvalen::platform::linux_env {

namespace fs = std::filesystem;

namespace {

constexpr const char* kIntroFile = "test3.mpg";

bool isSet(const char* value) { return value != nullptr && value[0] != '\0'; }

fs::path homeFolder(const EnvironmentLookup& lookup) {
    const char* home = lookup("HOME");
    if (isSet(home) && fs::path(home).is_absolute()) return home;
    long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(static_cast<std::size_t>(size > 0 ? size : 16384));
    struct passwd entry {};
    struct passwd* found = nullptr;
    if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found != nullptr &&
        isSet(found->pw_dir)) {
        return found->pw_dir;
    }
    return {};
}

// XDG base directories: a relative value is to be ignored.
fs::path userDataHome(const EnvironmentLookup& lookup) {
    const char* dataHome = lookup("XDG_DATA_HOME");
    if (isSet(dataHome) && fs::path(dataHome).is_absolute()) return dataHome;
    const fs::path home = homeFolder(lookup);
    return home.empty() ? fs::path() : home / ".local" / "share";
}

// Where an install puts the intro: <prefix>/share/korvalen/test3.mpg, whichever the prefix.
bool isInstalledIntro(const fs::path& target) {
    return target.is_absolute() && target.filename() == kIntroFile &&
           target.parent_path().filename() == fs::path(KORVALEN_BIN_TO_DATA).filename();
}

}  // namespace

DataLocation DataLocation::decide(const fs::path& executable, const EnvironmentLookup& lookup) {
    const fs::path exeFolder = executable.parent_path();
    DataLocation location{exeFolder, std::nullopt};
    const fs::path binToData(KORVALEN_BIN_TO_DATA);
    const fs::path binName = fs::path(KORVALEN_BIN_DIR).filename();
    std::error_code ec;
    const fs::path installed = (exeFolder / binToData).lexically_normal();
    if (exeFolder.filename() != binName || !fs::is_directory(installed, ec)) return location;
    location.installedDataFolder = installed;
    const fs::path dataHome = userDataHome(lookup);
    // With no home to put it in there is no private folder; the executable's folder is then
    // named when start-up cannot write there.
    if (!dataHome.empty()) location.applicationFolder = dataHome / "korvalen";
    return location;
}

DataLocation DataLocation::ofThisProcess() {
    std::error_code ec;
    fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    if (ec || exe.empty()) exe = fs::current_path(ec) / "korvalen";
    return decide(exe, [](const char* name) -> const char* { return std::getenv(name); });
}

void DataLocation::prepare() const {
    if (!installedDataFolder) return;
    std::error_code ec;
    fs::create_directories(applicationFolder.parent_path(), ec);
    // Made private from the start (mkdir's mode, not a later chmod), so the password file is never
    // in a folder others can list. One the user already has is left as they set it.
    if (::mkdir(applicationFolder.c_str(), 0700) != 0 && errno != EEXIST) return;

    const fs::path intro = applicationFolder / kIntroFile;
    const fs::path installedIntro = *installedDataFolder / kIntroFile;
    const bool installed = fs::exists(installedIntro, ec);
    const auto status = fs::symlink_status(intro, ec);
    if (fs::exists(status)) {
        // A video of the user's own stays, even through a link of theirs. A link to an install's
        // intro is the program's own: brought up to date, and removed once its video is gone (a
        // package removed), so nothing ever opens through a link to nothing.
        if (!fs::is_symlink(status)) return;
        const fs::path target = fs::read_symlink(intro, ec);
        if (ec || !isInstalledIntro(target) || (target == installedIntro && installed)) return;
        fs::remove(intro, ec);
    }
    if (installed) fs::create_symlink(installedIntro, intro, ec);
}

std::optional<std::string> DataLocation::openFolderWarning() const {
    struct stat info {};
    if (::stat(applicationFolder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode) || (info.st_mode & S_IWOTH) == 0) {
        return std::nullopt;
    }
    const std::string folder = applicationFolder.string();
    return "korvalen: warning: every user may write in the data folder " + folder +
           ", so another could put files or links of their own in place of Korvalen.dat and Integrity.dat.\n"
           "  Make the folder yours alone (chmod 700 " +
           folder + "), or keep Korvalen in a folder of your own.";
}

}  // namespace korvalen::platform::linux_env
