/*
 * Tests for the Windows side of the runtime. `dataFolderFor` decides where a copy keeps its data
 * from its own folder, the program folders and the local application folder. `Win32Runtime`
 * reports the executable's folder, the data folder, the seconds since local midnight and
 * environment settings, and each is checked against native Windows calls made by the test itself.
 */
#include "platform/win32/Win32Runtime.h"
#include "platform/win32/DataLocation.h"
#include "platform/win32/Win32Api.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace korvalen::platform::win32 {
namespace {

// The program folders match without regard to case and only as whole path segments, so "Program
// Files Extra" is not inside "Program Files" and keeps its data beside itself. A copy in a
// subfolder such as "bin" still maps to the same local data folder.
TEST(DataLocation, InstalledCopiesKeepDataInLocalAppDataPortableOnesBesideThemselves) {
    const std::vector<std::string> programs = {"C:\\Program Files", "C:\\Program Files (x86)"};
    const std::string local = "C:\\Users\\me\\AppData\\Local";
    struct Case {
        std::string executableFolder;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {"C:\\Program Files\\Korvalen", local + "\\Korvalen"},
        {"c:\\PROGRAM FILES\\Korvalen\\bin", local + "\\Korvalen"},
        {"C:\\Program Files (x86)\\Korvalen", local + "\\Korvalen"},
        {"C:\\Program Files Extra\\Korvalen", "C:\\Program Files Extra\\Korvalen"},
        {"D:\\Tools\\Korvalen", "D:\\Tools\\Korvalen"},
        {"E:\\", "E:\\"},
    };
    for (const auto& c : cases) {
        // Streaming the executable folder names the failing case, because one test runs every row.
        EXPECT_EQ(dataFolderFor(c.executableFolder, programs, local), c.expected) << c.executableFolder;
    }
    // A local folder given with a trailing backslash still yields a single separator before
    // "Korvalen".
    EXPECT_EQ(dataFolderFor("C:\\Program Files\\Korvalen", programs, local + "\\"), local + "\\Korvalen");
    // Without a local application folder there is nowhere else to go.
    EXPECT_EQ(dataFolderFor("C:\\Program Files\\Korvalen", programs, ""), "C:\\Program Files\\Korvalen");
    // An empty program folder contains no path at all, so an empty entry can never turn a portable
    // copy into an installed one.
    EXPECT_FALSE(isInside("C:\\Anything", "")) << "an unknown program folder holds nothing";
}

TEST(Win32RuntimeTest, ApplicationPathIsTheExecutablesFolder) {
    Win32Runtime runtime;
    const std::string folder = runtime.applicationPath();
    ASSERT_FALSE(folder.empty());
    EXPECT_NE(folder.back(), '\\');
    // The test binary must sit directly in the reported folder, which shows that the path is the
    // running executable's folder and not the working directory.
    const DWORD attributes = ::GetFileAttributesA((folder + "\\win32_platform_tests.exe").c_str());
    EXPECT_NE(attributes, INVALID_FILE_ATTRIBUTES) << folder;
    // The tests run from the build folder, outside the program folders: a portable copy.
    EXPECT_EQ(runtime.dataPath(), folder);
}

TEST(Win32RuntimeTest, TimerCountsFromLocalMidnight) {
    Win32Runtime runtime;
    SYSTEMTIME now{};
    ::GetLocalTime(&now);
    // These are whole seconds since local midnight; 13:05:07 gives 13*3600 + 5*60 + 7 = 47107.
    const double expected = now.wHour * 3600.0 + now.wMinute * 60.0 + now.wSecond;
    const double timer = runtime.timer();
    EXPECT_GE(timer, 0.0);
    EXPECT_LT(timer, 86400.0);
    // Across a midnight between the two readings the difference wraps; the test then tolerates it.
    const double difference = timer - expected;
    // `timer` is read after `expected`, so it may be ahead by up to the fractional second it keeps
    // plus some run time (under 2 s) and behind only by rounding. A reading just past midnight
    // instead lands about 86400 below `expected`.
    EXPECT_TRUE((difference >= -0.001 && difference < 2.0) || difference < -86000.0) << difference;
}

TEST(Win32RuntimeTest, SettingsAreEnvironmentVariablesOfAnyLength) {
    Win32Runtime runtime;
    // A 1000-character value checks a length well beyond a short buffer. The shorter value that
    // follows must come back without a leftover tail from the long one, and an unset variable must
    // read as an empty string.
    const std::string longValue(1000, 'k');
    ::SetEnvironmentVariableA("KORVALEN_TEST_SETTING", longValue.c_str());
    EXPECT_EQ(runtime.setting("KORVALEN_TEST_SETTING"), longValue);
    ::SetEnvironmentVariableA("KORVALEN_TEST_SETTING", "short");
    EXPECT_EQ(runtime.setting("KORVALEN_TEST_SETTING"), "short");
    ::SetEnvironmentVariableA("KORVALEN_TEST_SETTING", nullptr);
    EXPECT_EQ(runtime.setting("KORVALEN_TEST_SETTING"), "");
}

}  // namespace
}  // namespace korvalen::platform::win32
