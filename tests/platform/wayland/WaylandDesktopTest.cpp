/*
 * Drives WaylandDesktop through the window-list page against a running sway session. The
 * AppWatchOverWayland fixture supplies the desktop under test, the page's fake controls and
 * helpers such as eventually, listed and choose, while swaymsg reads sway's own tree, which tells
 * independently which window really holds the focus. The first test starts a native client and an
 * X client, waits until FindWindowA sees both, then checks listing, class labels, activation and
 * closing in that order, because its focus check relies on the X window being the newest. The
 * other tests cover a window that ignores the close request, the choice between this desktop and
 * the X11 one, and a desktop whose display cannot be reached.
 */
#include "platform/wayland/WaylandDesktop.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>

#include "AppWatchOverWayland.h"
#include "hosts/linux/DesktopChoice.h"
#include "platform/x11/X11Desktop.h"

namespace korvalen::platform::wayland {
namespace {

using ::testing::Contains;
using ::testing::Not;

// What sway answers on its IPC (swaymsg), as text.
std::string swaymsg(const std::string& arguments) {
    // Runs swaymsg through the shell and gathers everything it writes to standard output; when the
    // pipe cannot be opened the result is an empty string.
    std::string out;
    FILE* pipe = ::popen(("swaymsg " + arguments).c_str(), "r");
    if (pipe == nullptr) return out;
    // Reads in 4096-byte chunks until fread returns 0, at end of output or on error.
    std::array<char, 4096> chunk{};
    std::size_t n = 0;
    while ((n = std::fread(chunk.data(), 1, chunk.size(), pipe)) > 0) out.append(chunk.data(), n);
    ::pclose(pipe);
    return out;
}

// The name of the window sway has focused, from its tree; empty when none is.
QString focusedWindow() {
    // Depth-first search of the get_tree JSON: a node marked focused yields its name, otherwise
    // its "nodes" and then its "floating_nodes" are searched in turn and the first non-empty name
    // wins; std::function lets the lambda call itself.
    const std::function<QString(const QJsonObject&)> find = [&](const QJsonObject& node) -> QString {
        if (node.value(QStringLiteral("focused")).toBool()) return node.value(QStringLiteral("name")).toString();
        for (const char* list : {"nodes", "floating_nodes"}) {
            for (const auto child : node.value(QString::fromLatin1(list)).toArray()) {
                QString name = find(child.toObject());
                if (!name.isEmpty()) return name;
            }
        }
        return {};
    };
    // An empty or unparsable answer gives an empty object, so the search returns an empty string
    // rather than failing.
    return find(QJsonDocument::fromJson(QByteArray::fromStdString(swaymsg("-t get_tree"))).object());
}

using WaylandDesktopTest = AppWatchOverWayland;

TEST_F(WaylandDesktopTest, ThePageListsRaisesAndClosesNativeAndXWaylandWindows) {
    ASSERT_TRUE(desktop.offered()) << "sway offers the toplevel list";
    NativeWindow native("Native Test Window", "org.korvalen.NativeTest");
    ASSERT_TRUE(native.started());
    // The toplevel list reaches the desktop asynchronously from the compositor, so the test polls
    // instead of checking once.
    ASSERT_TRUE(eventually([&] { return desktop.FindWindowA(nullptr, "Native Test Window") != 0; }));
    // An X client started by sway, so it runs on sway's XWayland with sway's authorisation.
    swaymsg("exec \"xmessage -name korvalen-x -title 'XWayland Test Window' hello\"");
    ASSERT_TRUE(eventually([&] { return desktop.FindWindowA(nullptr, "XWayland Test Window") != 0; }));

    // Both listed, each with its app id (the X window's is its class) and no process id.
    const auto titles = listed();
    EXPECT_THAT(titles, Contains("Native Test Window"));
    EXPECT_THAT(titles, Contains("XWayland Test Window"));
    // choose selects the entry in the page's list, which fills the labels read next.
    choose("Native Test Window");
    EXPECT_EQ(get<fakes::FakeLabel>("lblClassName").text, "Class Name: org.korvalen.NativeTest");
    EXPECT_EQ(get<fakes::FakeLabel>("lblProcessID").text, "ProcessID: 0");
    choose("XWayland Test Window");
    EXPECT_EQ(get<fakes::FakeLabel>("lblClassName").text, "Class Name: Xmessage");

    // The newest window has the focus; Activate hands it to the chosen one.
    ASSERT_TRUE(eventually([] { return focusedWindow() == QStringLiteral("XWayland Test Window"); }));
    // Focus is checked through sway's tree, not through the desktop under test, so the check shows
    // that the compositor itself moved the focus.
    choose("Native Test Window");
    window().click("cmdActivate");
    EXPECT_TRUE(eventually([] { return focusedWindow() == QStringLiteral("Native Test Window"); }))
        << "focused: " << focusedWindow().toStdString();

    // Close App asks, then the window closes before the list is made again.
    const HWND target = desktop.FindWindowA("org.korvalen.NativeTest", "Native Test Window");
    window().click("Command4");
    // Exactly one confirmation dialog must have been shown, and its text must name the title and
    // the handle.
    ASSERT_EQ(t.dialogs.shown.size(), 1u);
    EXPECT_EQ(t.dialogs.shown[0].text,
              "Are you sure you want to close Native Test Window(" + std::to_string(target) + ")");
    // The list is rebuilt after the close returns, so the closed window must already be missing
    // from it.
    EXPECT_THAT(get<fakes::FakeListBox>("lstOpenWindows").items, Not(Contains("Native Test Window")));
    EXPECT_THAT(get<fakes::FakeListBox>("lstOpenWindows").items, Contains("XWayland Test Window"));
    EXPECT_TRUE(eventually([&] { return native.ended(); })) << "its client was asked to close and did";
    // With a null buffer and size 0 the call returns 0; with a real buffer of 8 it still returns
    // 0, because the handle no longer names a toplevel.
    EXPECT_EQ(desktop.GetWindowTextA(target, nullptr, 0), 0);
    std::array<char, 8> buffer{'x'};
    EXPECT_EQ(desktop.GetWindowTextA(target, buffer.data(), 8), 0) << "its handle names nothing now";

    // The X window closes too (sway asks it, or ends its client if it takes no request).
    choose("XWayland Test Window");
    window().click("Command4");
    EXPECT_THAT(get<fakes::FakeListBox>("lstOpenWindows").items, Not(Contains("XWayland Test Window")));
}

TEST_F(WaylandDesktopTest, AWindowThatStaysOpenIsGivenUpOnAfterTheWaitAndStaysListed) {
    // The third argument makes the client ignore close requests, so the close can only end by the
    // wait running out.
    NativeWindow stubborn("Stubborn Window", "org.korvalen.Stubborn", true);
    ASSERT_TRUE(eventually([&] { return desktop.FindWindowA(nullptr, "Stubborn Window") != 0; }));
    // Shortens the wait so the test does not sit through the default.
    desktop.setCloseWaitMs(300);
    int yields = 0;
    // Each yield of the fake event loop is counted, which shows that the page kept serving events
    // while it waited.
    t.events.onYield = [&](int) { ++yields; };
    choose("Stubborn Window");
    window().click("Command4");
    EXPECT_GT(yields, 0) << "the user interface was served while it waited";
    EXPECT_THAT(get<fakes::FakeListBox>("lstOpenWindows").items, Contains("Stubborn Window"));
    EXPECT_FALSE(stubborn.ended());
}

TEST(WaylandDesktopChoice, TakesTheCompositorsListWhereOfferedElseX11WithOneNotice) {
    fakes::FakeEventLoop events;
    ::testing::internal::CaptureStderr();
    // With a reachable sway session the choice is WaylandDesktop and nothing is written to
    // standard error.
    const auto chosen = hosts::chooseDesktop(events);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    EXPECT_NE(dynamic_cast<WaylandDesktop*>(chosen.get()), nullptr) << "sway lists every window";

    const std::string session = std::getenv("WAYLAND_DISPLAY");
    // Points the display at a socket that does not exist, so the toplevel list cannot be offered
    // and the choice falls back to X11Desktop with a notice that names XWayland.
    setenv("WAYLAND_DISPLAY", "/nonexistent/wayland-0", 1);
    ::testing::internal::CaptureStderr();
    const auto fallback = hosts::chooseDesktop(events);
    const std::string told = ::testing::internal::GetCapturedStderr();
    // The session's display is restored before any check, so later tests talk to the real session
    // again.
    setenv("WAYLAND_DISPLAY", session.c_str(), 1);
    EXPECT_NE(dynamic_cast<x11::X11Desktop*>(fallback.get()), nullptr);
    EXPECT_NE(told.find("XWayland"), std::string::npos) << told;
}

TEST(WaylandDesktopWithoutTheList, IsAnEmptyDesktopThatFailsSoftly) {
    // A desktop built on an unreachable display: every call below must return its empty or failing
    // value instead of crashing.
    WaylandDesktop nowhere("/nonexistent/wayland-0");
    EXPECT_FALSE(nowhere.offered());
    EXPECT_EQ(nowhere.GetWindow(nowhere.GetDesktopWindow(), GW_CHILD), 0u);
    EXPECT_EQ(nowhere.FindWindowA(nullptr, nullptr), 0u);
    EXPECT_FALSE(nowhere.BringWindowToTop(2));
    EXPECT_EQ(nowhere.SendMessageA(2, WM_CLOSE, 0, 0), 0);
}

}  // namespace
}  // namespace korvalen::platform::wayland
