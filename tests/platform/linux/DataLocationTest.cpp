/*
 * Tests DataLocation and the LinuxRuntime that uses it. DataLocation picks the application folder
 * from the executable's path and the environment, prepares that folder and links the installed
 * intro video into it. It also warns about a folder every user may write in. Each test builds a
 * fake file layout under a TempPrefix root, and the environment is passed in as a lookup function
 * instead of being read from the process.
 */
#include "platform/linux/DataLocation.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <map>
#include <string>

#include "TempPrefix.h"
#include "platform/linux/LinuxRuntime.h"

namespace korvalen::platform::linux_env {
namespace {

namespace fs = std::filesystem;
using korvalen::testing::TempPrefix;

// The map is captured by value, so the c_str pointers handed out stay valid as long as the
// returned lookup lives; an unset name gives nullptr.
EnvironmentLookup lookupIn(const std::map<std::string, std::string>& variables) {
    return [variables](const char* name) -> const char* {
        const auto it = variables.find(name);
        return it == variables.end() ? nullptr : it->second.c_str();
    };
}

unsigned modeOf(const fs::path& path) {
    struct stat info {};
    EXPECT_EQ(::stat(path.c_str(), &info), 0) << path;
    // Keeps the permission bits together with the setuid, setgid and sticky bits, so a result can
    // be compared directly with values like 0700.
    return info.st_mode & 07777u;
}

TEST(DataLocationTest, TheInstallLayoutDecidesWhereTheDataFilesLive) {
    TempPrefix t;
    const fs::path& r = t.root();
    // usr/bin and usr/sbin both sit beside usr/share/korvalen, while opt/bin has no share folder;
    // the cases show that only a folder named bin with that share folder beside it counts as
    // installed.
    fs::create_directories(r / "usr" / "bin");
    fs::create_directories(r / "usr" / "share" / "korvalen");
    fs::create_directories(r / "usr" / "sbin");
    fs::create_directories(r / "opt" / "bin");
    fs::create_directories(r / "portable");
    struct Case {
        const char* name;
        fs::path executable;
        std::map<std::string, std::string> environment;
        fs::path folder;
        bool installed;
    };
    // An absolute XDG_DATA_HOME puts the data folder there; the later cases show that an unset,
    // empty or relative value falls back to HOME/.local/share.
    const std::map<std::string, std::string> both = {{"XDG_DATA_HOME", "/x/data"}, {"HOME", "/h"}};
    const std::vector<Case> cases = {
        {"portable", r / "portable" / "korvalen", both, r / "portable", false},
        {"installed, written by us all the same", r / "usr" / "bin" / "korvalen", both, "/x/data/korvalen", true},
        {"bin folder without installed data", r / "opt" / "bin" / "korvalen", both, r / "opt" / "bin", false},
        {"installed data beside another folder", r / "usr" / "sbin" / "korvalen", both, r / "usr" / "sbin", false},
        {"default data home", r / "usr" / "bin" / "korvalen", {{"HOME", "/h"}}, "/h/.local/share/korvalen", true},
        {"relative data home ignored",
         r / "usr" / "bin" / "korvalen",
         {{"XDG_DATA_HOME", "rel"}, {"HOME", "/h"}},
         "/h/.local/share/korvalen",
         true},
        {"empty data home ignored",
         r / "usr" / "bin" / "korvalen",
         {{"XDG_DATA_HOME", ""}, {"HOME", "/h"}},
         "/h/.local/share/korvalen",
         true},
    };
    for (const auto& c : cases) {
        const auto location = DataLocation::decide(c.executable, lookupIn(c.environment));
        EXPECT_EQ(location.applicationFolder, c.folder) << c.name;
        EXPECT_EQ(location.installedDataFolder.has_value(), c.installed) << c.name;
        if (c.installed) {
            // Each installed case finds its data in the share folder beside usr/bin, whichever
            // folder it writes to.
            EXPECT_EQ(*location.installedDataFolder, r / "usr" / "share" / "korvalen") << c.name;
        }
    }
}

TEST(DataLocationTest, AnInstalledCopyMakesAPrivateFolderAndFindsTheInstalledIntro) {
    TempPrefix t;
    const fs::path share = t.root() / "usr" / "share" / "korvalen";
    fs::create_directories(share);
    TempPrefix::write(share / "test3.mpg", "video");
    const fs::path folder = t.root() / "home" / ".local" / "share" / "korvalen";
    const DataLocation location{folder, share};

    // A zero umask makes the 0700 checked below come from prepare itself rather than from the test
    // process's mask.
    const mode_t oldMask = ::umask(0);
    location.prepare();
    ::umask(oldMask);
    EXPECT_EQ(modeOf(folder), 0700u);
    ASSERT_TRUE(fs::is_symlink(folder / "test3.mpg"));
    EXPECT_EQ(fs::read_symlink(folder / "test3.mpg"), share / "test3.mpg");

    // A link left by an install elsewhere is brought up to date; the user's own video stays.
    fs::remove(folder / "test3.mpg");
    // A link into an install that no longer exists is replaced with one into the current share
    // folder.
    fs::create_symlink(t.root() / "gone" / "share" / "korvalen" / "test3.mpg", folder / "test3.mpg");
    location.prepare();
    EXPECT_EQ(fs::read_symlink(folder / "test3.mpg"), share / "test3.mpg");
    // The user's own link to a video of theirs stays too.
    TempPrefix::write(t.root() / "mine.mpg", "mine");
    fs::remove(folder / "test3.mpg");
    // A link to an existing file outside the share folder is left as it is.
    fs::create_symlink(t.root() / "mine.mpg", folder / "test3.mpg");
    location.prepare();
    EXPECT_EQ(fs::read_symlink(folder / "test3.mpg"), t.root() / "mine.mpg");
    fs::remove(folder / "test3.mpg");
    TempPrefix::write(folder / "test3.mpg", "mine");
    // A folder that already exists keeps its mode, and a regular file standing where the link
    // would go is not replaced.
    fs::permissions(folder, fs::perms(0750));
    location.prepare();
    EXPECT_FALSE(fs::is_symlink(folder / "test3.mpg"));
    EXPECT_EQ(modeOf(folder), 0750u);  // the user's own choice for a folder that exists

    // The package removed its video (the folder may stay behind): the link to it goes, and the
    // next install's video is linked again.
    fs::remove(folder / "test3.mpg");
    fs::create_symlink(share / "test3.mpg", folder / "test3.mpg");
    // Removing the share video leaves the folder's link dangling, and prepare deletes it; once the
    // video is back, the next prepare links it again.
    fs::remove(share / "test3.mpg");
    location.prepare();
    EXPECT_FALSE(fs::exists(fs::symlink_status(folder / "test3.mpg"))) << "a dangling link is left";
    TempPrefix::write(share / "test3.mpg", "video");
    location.prepare();
    EXPECT_EQ(fs::read_symlink(folder / "test3.mpg"), share / "test3.mpg");

    // A portable copy creates nothing.
    const DataLocation portable{t.root() / "portable", std::nullopt};
    // Without installed data, prepare does not create even a missing folder.
    portable.prepare();
    EXPECT_FALSE(fs::exists(t.root() / "portable"));
}

TEST(DataLocationTest, AFolderEveryUserMayWriteInGetsOneWarning) {
    TempPrefix t;
    const fs::path folder = t.root() / "app";
    fs::create_directories(folder);
    const DataLocation location{folder, std::nullopt};
    // Modes without the write bit for other users give no warning; 0777 and 01777, the second with
    // the sticky bit, both warn.
    for (const unsigned mode : {0700u, 0755u, 0775u}) {
        fs::permissions(folder, fs::perms(mode));
        EXPECT_FALSE(location.openFolderWarning()) << std::oct << mode;
    }
    for (const unsigned mode : {0777u, 01777u}) {
        fs::permissions(folder, fs::perms(mode));
        const auto warning = location.openFolderWarning();
        ASSERT_TRUE(warning) << std::oct << mode;
        // rfind at position 0 checks that the warning starts with this text; the warning must also
        // name the chmod that closes the folder.
        EXPECT_EQ(warning->rfind("korvalen: warning: every user may write in the data folder " + folder.string(), 0),
                  0u);
        EXPECT_NE(warning->find("chmod 700 " + folder.string()), std::string::npos);
    }
    // A folder that does not exist gives no warning.
    EXPECT_FALSE((DataLocation{t.root() / "missing", std::nullopt}.openFolderWarning()));
}

TEST(DataLocationTest, TheRuntimeUsesTheDataFolderAndNamesHostPathsAsTheUserKnowsThem) {
    TempPrefix t;
    const fs::path share = t.root() / "share";
    fs::create_directories(share);
    const fs::path folder = t.root() / "data home" / "korvalen";
    const WindowsEnvironment env(t.root() / "no prefix");
    LinuxRuntime runtime(env, DataLocation{folder, share});
    std::string windowsFolder = "Z:";
    // The expected Windows path is Z: followed by each part of the folder's path after its root,
    // joined by backslashes, so /tmp/a/data home/korvalen gives Z:\tmp\a\data home\korvalen.
    for (const auto& part : folder.relative_path()) windowsFolder += "\\" + part.string();
    EXPECT_EQ(runtime.applicationPath(), windowsFolder);
    // Constructing the runtime creates the data folder.
    EXPECT_TRUE(fs::is_directory(folder));

    // A trailing backslash comes back as a trailing slash on the host path.
    EXPECT_EQ(runtime.pathForUser(windowsFolder + "\\"), folder.string() + "/");
    EXPECT_EQ(runtime.pathForUser(windowsFolder + "\\Korvalen.dat"), (folder / "Korvalen.dat").string());
    EXPECT_EQ(runtime.pathForUser("Q:\\Korvalen\\"), "Q:\\Korvalen\\");  // no drive Q: to name it by
}

}  // namespace
}  // namespace korvalen::platform::linux_env
