/*
 * Checks LinuxRuntime against the host. The application path is written through the drive that
 * holds the executable's folder. The timer counts local seconds since midnight and has a
 * fractional part. Settings are read from environment variables and converted to Windows-1252.
 * Each test builds a WindowsEnvironment and then a runtime over it, and the timer tests change TZ
 * only inside timerIn, which puts the old zone back so later tests keep theirs.
 */
#include "platform/linux/LinuxRuntime.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <ctime>
#include <optional>

#include "TempPrefix.h"

namespace korvalen::platform::linux_env {
namespace {

namespace fs = std::filesystem;
using korvalen::testing::TempPrefix;

// /proc/self/exe is the running test binary; canonical resolves it so the drive links below point
// at its real folder.
fs::path executableFolder() { return fs::canonical("/proc/self/exe").parent_path(); }

TEST(LinuxRuntimeTest, ApplicationPathGoesThroughTheDriveThatHoldsTheExecutable) {
    TempPrefix t;
    const fs::path exeFolder = executableFolder();
    // K: maps the executable's folder and M: maps its parent, so both drives hold it.
    fs::create_directory_symlink(exeFolder, t.prefix() / "dosdevices" / "k:");
    fs::create_directory_symlink(exeFolder.parent_path(), t.prefix() / "dosdevices" / "m:");
    {
        const WindowsEnvironment env(t.prefix());
        LinuxRuntime runtime(env);
        EXPECT_EQ(runtime.applicationPath(), "K:\\");  // the deeper of the two
    }
    fs::remove(t.prefix() / "dosdevices" / "k:");
    {
        const WindowsEnvironment env(t.prefix());
        LinuxRuntime runtime(env);
        EXPECT_EQ(runtime.applicationPath(), "M:\\" + exeFolder.filename().string());
    }
    {
        // A prefix that does not exist maps only Z:, the host root, so the whole absolute path
        // appears under Z:.
        const WindowsEnvironment env(t.root() / "no prefix");
        LinuxRuntime runtime(env);
        std::string expected = "Z:";
        for (const auto& part : exeFolder.relative_path()) expected += "\\" + part.string();
        EXPECT_EQ(runtime.applicationPath(), expected);
    }
}

// Runs with TZ set to `zone`, restoring the previous zone afterwards.
double timerIn(const char* zone) {
    std::optional<std::string> old;
    if (const char* tz = std::getenv("TZ")) old = tz;
    ::setenv("TZ", zone, 1);
    const WindowsEnvironment env{fs::path()};
    LinuxRuntime runtime(env);
    const double value = runtime.timer();
    if (old) {
        ::setenv("TZ", old->c_str(), 1);
    } else {
        ::unsetenv("TZ");
    }
    ::tzset();
    return value;
}

// Distance between two times of day, across midnight.
double apart(double a, double b) {
    const double d = std::fabs(a - b);
    // Times 86399.5 and 0.3 are 86399.2 apart directly but 0.8 apart across midnight.
    return std::min(d, 86400.0 - d);
}

TEST(LinuxRuntimeTest, TimerCountsSecondsSinceLocalMidnight) {
    // POSIX TZ strings give the offset west of UTC, so "-5:30" is 5.5 hours ahead, 19800 seconds,
    // and "7" is 25200 seconds behind.
    for (const auto& [zone, offset] :
         {std::pair{"UTC0", 0.0}, std::pair{"<+0530>-5:30", 19800.0}, std::pair{"<-07>7", -25200.0}}) {
        SCOPED_TRACE(zone);
        struct timespec now {};
        ::clock_gettime(CLOCK_REALTIME, &now);
        const double utc = static_cast<double>(now.tv_sec % 86400) + static_cast<double>(now.tv_nsec) / 1e9;
        // Adding a day before fmod keeps a negative offset in range: 3600 - 25200 + 86400 gives
        // 64800.
        const double expected = std::fmod(utc + offset + 86400.0, 86400.0);
        const double value = timerIn(zone);
        EXPECT_GE(value, 0.0);
        EXPECT_LT(value, 86400.0);
        // One second allows for the time between reading the clock and reading the timer.
        EXPECT_LT(apart(value, expected), 1.0);
    }
}

TEST(LinuxRuntimeTest, TimerHasFractionsOfASecond) {
    const WindowsEnvironment env{fs::path()};
    LinuxRuntime runtime(env);
    // Ten readings a few milliseconds apart cannot all fall on whole seconds.
    bool fraction = false;
    for (int i = 0; i < 10 && !fraction; ++i) {
        const double v = runtime.timer();
        fraction = v != std::floor(v);
        struct timespec pause {
            // 3,000,000 ns is 3 ms between readings.
            0, 3000000
        };
        ::nanosleep(&pause, nullptr);
    }
    EXPECT_TRUE(fraction);
}

TEST(LinuxRuntimeTest, SettingsComeFromTheEnvironmentInWindows1252) {
    const WindowsEnvironment env{fs::path()};
    LinuxRuntime runtime(env);
    ::setenv("KORVALEN_TEST_SETTING", "p\xc3\xa4ss \xe2\x82\xac \xe6\x97\xa5", 1);
    // Characters that Windows-1252 holds become single bytes; the last one cannot be held and
    // becomes "?".
    EXPECT_EQ(runtime.setting("KORVALEN_TEST_SETTING"), "p\xE4ss \x80 ?");
    ::unsetenv("KORVALEN_TEST_SETTING");
    // An unset variable reads as an empty string.
    EXPECT_EQ(runtime.setting("KORVALEN_TEST_SETTING"), "");
}

}  // namespace
}  // namespace korvalen::platform::linux_env
