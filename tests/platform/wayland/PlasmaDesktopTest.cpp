// The application watcher over KDE Plasma's compositor (run-under-kwin.sh), which admits this
// program to its window list through the desktop entry the package installs.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <csignal>
#include <string>

#include "AppWatchOverWayland.h"
#include "hosts/linux/DesktopChoice.h"

namespace korvalen::platform::wayland {
namespace {

using ::testing::Contains;
using ::testing::Not;

using PlasmaDesktopTest = AppWatchOverWayland;

// An X client on KWin's XWayland ($DISPLAY), ended with the test if it is still there.
class XClient {
public:
    explicit XClient(const std::string& title) {
        std::vector<std::string> args{"/usr/bin/xmessage", "-name", "korvalen-x", "-title", title, "hello"};
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        if (posix_spawn(&pid_, argv[0], nullptr, nullptr, argv.data(), environ) != 0) pid_ = -1;
    }
    ~XClient() {
        if (pid_ > 0) {
            ::kill(pid_, SIGTERM);
            ::waitpid(pid_, nullptr, 0);
        }
    }
    XClient(const XClient&) = delete;
    XClient& operator=(const XClient&) = delete;

private:
    pid_t pid_ = -1;
};

std::ptrdiff_t placeOf(const std::vector<std::string>& items, const std::string& title) {
    return std::find(items.begin(), items.end(), title) - items.begin();
}

TEST_F(PlasmaDesktopTest, ThePageListsRaisesAndClosesKWinsWindows) {
    ASSERT_TRUE(desktop.offered()) << "KWin admits this program through its desktop entry";
    XClient x("XWayland KDE Window");
    ASSERT_TRUE(eventually([&] { return desktop.FindWindowA(nullptr, "XWayland KDE Window") != 0; }));
    NativeWindow first("First KDE Window", "org.korvalen.First");
    ASSERT_TRUE(eventually([&] { return desktop.FindWindowA(nullptr, "First KDE Window") != 0; }));
    NativeWindow second("Second KDE Window", "org.korvalen.Second");
    ASSERT_TRUE(eventually([&] { return desktop.FindWindowA(nullptr, "Second KDE Window") != 0; }));
    ASSERT_TRUE(eventually([&] { return second.active() && !first.active(); })) << "the newest has the focus";

    // Both listed in KWin's stacking order, top first, each with its app id and process.
    auto titles = listed();
    EXPECT_LT(placeOf(titles, "Second KDE Window"), placeOf(titles, "First KDE Window"));
    EXPECT_LT(placeOf(titles, "First KDE Window"), static_cast<std::ptrdiff_t>(titles.size()));
    choose("First KDE Window");
    EXPECT_EQ(get<fakes::FakeLabel>("lblClassName").text, "Class Name: org.korvalen.First");
    EXPECT_EQ(get<fakes::FakeLabel>("lblProcessID").text, "ProcessID: " + std::to_string(first.pid()));
    choose("XWayland KDE Window");
    EXPECT_EQ(get<fakes::FakeLabel>("lblClassName").text, "Class Name: xmessage") << "KWin's app id for it";
    choose("First KDE Window");

    // Activate hands the focus to the chosen window, which KWin then stacks on top.
    window().click("cmdActivate");
    EXPECT_TRUE(eventually([&] { return first.active() && !second.active(); }));
    titles = listed();
    EXPECT_LT(placeOf(titles, "First KDE Window"), placeOf(titles, "Second KDE Window"));

    // Close App asks, then the window closes before the list is made again.
    const HWND target = desktop.FindWindowA("org.korvalen.Second", "Second KDE Window");
    choose("Second KDE Window");
    window().click("Command4");
    ASSERT_EQ(t.dialogs.shown.size(), 1u);
    EXPECT_EQ(t.dialogs.shown[0].text,
              "Are you sure you want to close Second KDE Window(" + std::to_string(target) + ")");
    EXPECT_THAT(get<fakes::FakeListBox>("lstOpenWindows").items, Not(Contains("Second KDE Window")));
    EXPECT_THAT(get<fakes::FakeListBox>("lstOpenWindows").items, Contains("First KDE Window"));
    EXPECT_TRUE(eventually([&] { return second.ended(); })) << "its client was asked to close and did";
    EXPECT_EQ(desktop.GetWindowTextA(target, nullptr, 0), 0) << "its handle names nothing now";

    // The X window closes too.
    choose("XWayland KDE Window");
    window().click("Command4");
    EXPECT_THAT(get<fakes::FakeListBox>("lstOpenWindows").items, Not(Contains("XWayland KDE Window")));
}

TEST(PlasmaDesktopChoice, TakesKWinsWindowListWithoutANotice) {
    fakes::FakeEventLoop events;
    ::testing::internal::CaptureStderr();
    const auto chosen = hosts::chooseDesktop(events);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    EXPECT_NE(dynamic_cast<WaylandDesktop*>(chosen.get()), nullptr);
}

}  // namespace
}  // namespace korvalen::platform::wayland
