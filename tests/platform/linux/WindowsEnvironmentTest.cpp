#include "platform/linux/WindowsEnvironment.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>

#include "TempPrefix.h"
#include "text/Text.h"

namespace korvalen::platform::linux_env {
namespace {

namespace fs = std::filesystem;
using korvalen::testing::TempPrefix;

// Sets an environment variable for the length of a test.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const std::optional<std::string>& value) : name_(name) {
        if (const char* old = std::getenv(name)) old_ = old;
        if (value) {
            ::setenv(name, value->c_str(), 1);
        } else {
            ::unsetenv(name);
        }
    }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;
    ~ScopedEnv() {
        if (old_) {
            ::setenv(name_, old_->c_str(), 1);
        } else {
            ::unsetenv(name_);
        }
    }

private:
    const char* name_;
    std::optional<std::string> old_;
};

void setModificationTime(const fs::path& folder, time_t seconds) {
    const struct timespec times[2] = {{seconds, 0}, {seconds, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, folder.c_str(), times, 0), 0);
}

// A host path as the Z: drive shows it when Z: is the host root.
std::string throughZ(const fs::path& host) {
    std::string out = "Z:";
    for (const auto& part : host.relative_path()) out += "\\" + part.string();
    return out;
}

struct HostCase {
    const char* windows;
    const char* host;  // relative to the temporary root; nullptr: not a host path
};

// In this order on one environment: the names that differ only in letter case follow each
// other, so a cache that ignored the spelling would hand the first answer to the next.
const HostCase kHostCases[] = {
    {"C:\\Windows\\System\\USER.DLL", "prefix/drive_c/Windows/System/USER.DLL"},
    {"c:\\WINDOWS\\system\\user.dll", "prefix/drive_c/Windows/System/USER.DLL"},
    {"C:/Windows/System/GDI.dll", "prefix/drive_c/Windows/System/gdi.dll"},
    {"C:\\Windows\\\\System\\\\mixed.drv", "prefix/drive_c/Windows/System/Mixed.Drv"},
    {"C:\\windows\\system\\New File.TXT", "prefix/drive_c/Windows/System/New File.TXT"},
    {"C:\\windows\\Nope\\Deeper\\File.Txt", "prefix/drive_c/Windows/Nope/Deeper/File.Txt"},
    {"C:\\..\\..\\windows\\.\\system\\..\\SYSTEM\\user.dll", "prefix/drive_c/Windows/System/USER.DLL"},
    {"C:\\Windows\\System\\..\\..\\..", "prefix/drive_c"},
    {"C:", "prefix/drive_c"},
    {"C:\\", "prefix/drive_c"},
    {"c:\\windows\\system\\", "prefix/drive_c/Windows/System/"},
    {"C:\\DATA\\x.txt", "prefix/drive_c/DATA/x.txt"},
    {"C:\\Data\\x.txt", "prefix/drive_c/Data/x.txt"},
    {"C:\\data\\X.TXT", "prefix/drive_c/DATA/x.txt"},  // no exact match: the first in byte order
    {"C:\\DATA\\x.txt", "prefix/drive_c/DATA/x.txt"},
    {"C:\\Windows\\System\\CAF\xC9.DLL", "prefix/drive_c/Windows/System/caf\xc3\xa9.dll"},
    {"C:\\Windows\\System\\Caf\xE9\\new.txt", "prefix/drive_c/Windows/System/Caf\xc3\xa9/new.txt"},
    // A name that Windows-1252 cannot hold is listed as "??.dll" but cannot be named.
    {"C:\\Windows\\System\\??.DLL", "prefix/drive_c/Windows/System/??.DLL"},
    {"C:\\Windows\\System\\sublink\\", "prefix/drive_c/Windows/System/SubLink/"},
    {"d:\\readme.txt", "ddrive/README.TXT"},
    {"E:\\system\\user.dll", "prefix/drive_c/Windows/System/USER.DLL"},
    {"F:\\x", nullptr},  // its link leads nowhere
    {"Q:\\x", nullptr},
    {"Windows\\System", nullptr},
    {"\\\\server\\share\\x", nullptr},
    {"", nullptr},
    {"1:\\x", nullptr},
};

TEST(WindowsEnvironmentTest, ResolvesWindowsPathsOnTheHost) {
    TempPrefix t;
    const WindowsEnvironment env(t.prefix());
    ASSERT_TRUE(env.hasPrefix());
    for (const auto& c : kHostCases) {
        SCOPED_TRACE(c.windows);
        const auto host = env.toHost(c.windows);
        if (c.host == nullptr) {
            EXPECT_FALSE(host.has_value()) << *host;
        } else {
            ASSERT_TRUE(host.has_value());
            EXPECT_EQ(host->string(), (t.root() / c.host).string());
        }
    }
}

TEST(WindowsEnvironmentTest, RefusesPathsWithANulCharacter) {
    TempPrefix t;
    const WindowsEnvironment env(t.prefix());
    std::string path = "C:\\Windows\\System\\USER.DLL";
    path += '\0';
    path += ".txt";
    EXPECT_FALSE(env.toHost(path).has_value());
}

TEST(WindowsEnvironmentTest, ZIsTheHostRootMatchedWithoutLetterCase) {
    TempPrefix t;
    const WindowsEnvironment env(t.prefix());
    EXPECT_EQ(env.toHost("Z:\\"), fs::path("/"));
    EXPECT_EQ(env.toHost("z:"), fs::path("/"));
    // The temporary folder's random name is mixed case; asked for in upper case it is still found.
    std::string upper = "Z:";
    for (const auto& part : t.system().relative_path()) upper += "\\" + text::toUpper(part.string());
    EXPECT_EQ(env.toHost(upper), t.system());
}

TEST(WindowsEnvironmentTest, WithoutAPrefixOnlyZIsMapped) {
    TempPrefix t;
    for (const fs::path& missing : {t.root() / "none", fs::path()}) {
        const WindowsEnvironment env(missing);
        EXPECT_FALSE(env.hasPrefix());
        EXPECT_FALSE(env.toHost("C:\\Windows\\System\\USER.DLL").has_value());
        EXPECT_FALSE(env.driveRoot('c').has_value());
        EXPECT_EQ(env.toHost("Z:\\usr\\"), fs::path("/usr/"));
        EXPECT_EQ(env.toWindows(t.system() / "USER.DLL"), throughZ(t.system() / "USER.DLL"));
    }
}

TEST(WindowsEnvironmentTest, APrefixMayMapZElsewhere) {
    TempPrefix t;
    fs::create_directories(t.root() / "other" / "dosdevices");
    fs::create_directories(t.root() / "zdrive" / "Inner");
    fs::create_directory_symlink(t.root() / "zdrive", t.root() / "other" / "dosdevices" / "z:");
    const WindowsEnvironment env(t.root() / "other");
    EXPECT_EQ(env.toHost("Z:\\inner\\a.txt"), t.root() / "zdrive" / "Inner" / "a.txt");
    EXPECT_EQ(env.toWindows(t.root() / "zdrive" / "Inner"), "Z:\\Inner");
    // Outside every drive it is still written through Z:, as the host root.
    EXPECT_EQ(env.toWindows("/usr/bin"), "Z:\\usr\\bin");
}

TEST(WindowsEnvironmentTest, TheProcessEnvironmentNamesThePrefix) {
    TempPrefix t;
    {
        ScopedEnv wine("WINEPREFIX", t.prefix().string());
        const auto env = WindowsEnvironment::fromProcessEnvironment();
        EXPECT_EQ(env.prefix(), t.prefix());
        EXPECT_EQ(env.toHost("C:\\windows\\system\\user.dll"), t.system() / "USER.DLL");
    }
    {
        ScopedEnv wine("WINEPREFIX", std::nullopt);
        ScopedEnv home("HOME", t.root().string());
        const auto env = WindowsEnvironment::fromProcessEnvironment();
        EXPECT_EQ(env.prefix(), t.root() / ".wine");
        EXPECT_FALSE(env.hasPrefix());
        EXPECT_FALSE(env.toHost("C:\\").has_value());
    }
}

struct WindowsCase {
    const char* host;  // relative to the temporary root unless it starts with "/"
    const char* windows;
};

const WindowsCase kWindowsCases[] = {
    {"prefix/drive_c", "C:\\"},
    {"prefix/drive_c/Data/x.txt", "C:\\Data\\x.txt"},
    {"prefix/drive_c/Data/../DATA/x.txt", "C:\\DATA\\x.txt"},
    {"prefix/dosdevices/c:/Data", "C:\\Data"},  // through the link to the drive's folder
    {"prefix/drive_c/not yet/new.txt", "C:\\not yet\\new.txt"},
    {"prefix/drive_c/Windows", "E:\\"},  // the longest match: E: is inside C:
    {"prefix/drive_c/Windows/System/caf\xc3\xa9.dll", "E:\\System\\caf\xE9.dll"},
    {"prefix/drive_c/Windows/System/\xe6\x97\xa5\xe6\x9c\xac.dll", "E:\\System\\??.dll"},
    {"ddrive/README.TXT", "D:\\README.TXT"},
    {"/", "Z:\\"},
    {"/usr/bin", "Z:\\usr\\bin"},
};

TEST(WindowsEnvironmentTest, WritesHostPathsThroughTheDriveThatHoldsThem) {
    TempPrefix t;
    const WindowsEnvironment env(t.prefix());
    for (const auto& c : kWindowsCases) {
        SCOPED_TRACE(c.host);
        const fs::path host = c.host[0] == '/' ? fs::path(c.host) : t.root() / c.host;
        EXPECT_EQ(env.toWindows(host), c.windows);
    }
    for (const fs::path& p : {t.system() / "USER.DLL", t.driveC() / "Data", t.root() / "ddrive"}) {
        EXPECT_EQ(env.toHost(env.toWindows(p)), p);
    }
}

TEST(WindowsEnvironmentTest, ACachedFolderThatMovedIsResolvedAgain) {
    TempPrefix t;
    const WindowsEnvironment env(t.prefix());
    ASSERT_EQ(env.toHost("C:\\Windows\\System\\USER.DLL"), t.system() / "USER.DLL");

    fs::rename(t.driveC() / "Windows", t.driveC() / "WinNT");
    EXPECT_EQ(env.toHost("C:\\Windows\\System\\USER.DLL"), t.driveC() / "Windows" / "System" / "USER.DLL");
    EXPECT_EQ(env.toHost("C:\\WINNT\\SYSTEM\\USER.DLL"), t.driveC() / "WinNT" / "System" / "USER.DLL");

    // The same Windows folder now on a new host folder spelt differently.
    fs::rename(t.driveC() / "WinNT" / "System", t.driveC() / "WinNT" / "Old");
    fs::create_directory(t.driveC() / "WinNT" / "SYSTEM");
    EXPECT_EQ(env.toHost("C:\\WINNT\\SYSTEM\\USER.DLL"), t.driveC() / "WinNT" / "SYSTEM" / "USER.DLL");
    EXPECT_EQ(env.toHost("C:\\WinNT\\System\\x"), t.driveC() / "WinNT" / "SYSTEM" / "x");
}

TEST(WindowsEnvironmentTest, AFolderChangedSinceItWasListedIsListedAgain) {
    TempPrefix t;
    const WindowsEnvironment env(t.prefix());
    const fs::path late = t.system() / "Late.dll";

    // A listing of a folder last changed long ago is kept; a new entry changes the folder's time.
    setModificationTime(t.system(), ::time(nullptr) - 3600);
    EXPECT_EQ(env.toHost("C:\\Windows\\System\\LATE.DLL"), t.system() / "LATE.DLL");
    TempPrefix::write(late, "late");
    EXPECT_EQ(env.toHost("C:\\Windows\\System\\LATE.DLL"), late);
    fs::remove(late);
    EXPECT_EQ(env.toHost("C:\\Windows\\System\\LATE.DLL"), t.system() / "LATE.DLL");

    // A coarse clock may leave the folder's time unchanged by an entry added right after it was
    // listed; a listing that recent must not be trusted.
    const time_t now = ::time(nullptr);
    setModificationTime(t.system(), now);
    EXPECT_EQ(env.toHost("C:\\Windows\\System\\LATE.DLL"), t.system() / "LATE.DLL");
    TempPrefix::write(late, "late");
    setModificationTime(t.system(), now);
    EXPECT_EQ(env.toHost("C:\\Windows\\System\\LATE.DLL"), late);
}

TEST(WindowsEnvironmentTest, CopiesAnswerAlike) {
    TempPrefix t;
    const WindowsEnvironment env(t.prefix());
    const WindowsEnvironment copy = env;  // NOLINT(performance-unnecessary-copy-initialization): the copy is under test
    EXPECT_EQ(env.toHost("C:\\WINDOWS\\SYSTEM\\user.dll"), copy.toHost("c:\\windows\\system\\USER.DLL"));
    EXPECT_EQ(copy.driveRoot('d'), t.root() / "ddrive");
    EXPECT_FALSE(copy.driveRoot('f').has_value());
}

}  // namespace
}  // namespace korvalen::platform::linux_env
