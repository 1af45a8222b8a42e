/*
 * Checks WaylandDesktop against FakePlasmaCompositor. The parameterised test maps three windows,
 * connects, walks the list the way the page does and checks titles, class names and processes,
 * then changes the compositor's windows and checks the new order and which handles still name
 * something. It runs at three protocol versions to cover stacking sent by uuid, by number and not
 * at all. The second test checks activation and close requests as the compositor recorded them,
 * including a window that refuses to close.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "FakePlasmaCompositor.h"
#include "plasma-window-management-server-protocol.h"
#include "platform/wayland/WaylandDesktop.h"

namespace korvalen::platform::wayland {
namespace {

using ::testing::ElementsAreArray;

constexpr std::uint32_t kActive = ORG_KDE_PLASMA_WINDOW_MANAGEMENT_STATE_ACTIVE;
constexpr std::uint32_t kMinimized = ORG_KDE_PLASMA_WINDOW_MANAGEMENT_STATE_MINIMIZED;

// The length GetWindowTextA returns sets the string's size, so a handle that names nothing gives
// an empty string.
std::string text(WaylandDesktop& desktop, HWND window) {
    std::array<char, 256> buffer{};
    const int n = desktop.GetWindowTextA(window, buffer.data(), static_cast<int>(buffer.size()));
    return {buffer.data(), static_cast<std::size_t>(n)};
}

std::string className(WaylandDesktop& desktop, HWND window) {
    std::array<char, 256> buffer{};
    const int n = desktop.GetClassNameA(window, buffer.data(), static_cast<int>(buffer.size()));
    return {buffer.data(), static_cast<std::size_t>(n)};
}

// Starts at 12345 so a call that leaves pid untouched would show; the checks that expect 0 need
// the desktop to write 0.
std::uint32_t processOf(WaylandDesktop& desktop, HWND window) {
    std::uint32_t pid = 12345;
    desktop.GetWindowThreadProcessId(window, &pid);
    return pid;
}

// The titles as the page walks them.
std::vector<std::string> walk(WaylandDesktop& desktop) {
    // GW_CHILD of the desktop window gives the topmost window, and GW_HWNDNEXT each next one,
    // until 0.
    std::vector<std::string> titles;
    for (HWND w = desktop.GetWindow(desktop.GetDesktopWindow(), GW_CHILD); w != 0;
         w = desktop.GetWindow(w, GW_HWNDNEXT)) {
        titles.push_back(text(desktop, w));
    }
    return titles;
}

struct VersionCase {
    std::uint32_t version;
    // Top first, before and after the compositor changes its windows.
    std::vector<std::string> before;
    std::vector<std::string> after;
};

class PlasmaWindowsAtVersion : public ::testing::TestWithParam<VersionCase> {};

TEST_P(PlasmaWindowsAtVersion, AreListedTopFirstWithTitleAppIdProcessAndTheMinimisedToo) {
    const VersionCase& c = GetParam();
    FakePlasmaCompositor kde(c.version);
    // The title holds a multi-byte UTF-8 sequence, which the check below expects back as one byte
    // in the page's code page.
    const auto notes = kde.map({"Notes \xE2\x80\x93 draft", "org.example.Editor", 4242, kActive});
    const auto player = kde.map({"Player", "org.example.Player", 77, kMinimized});
    kde.map({"Shell", "org.example.Shell", 0, 0});
    // Ids are notes 1, player 2, shell 3, so the stack goes from [1,2,3] to [2,3,1], which read
    // top first is Notes, Shell, Player.
    kde.raise(notes);

    WaylandDesktop desktop(kde.socket().c_str());
    ASSERT_TRUE(desktop.offered());
    EXPECT_THAT(walk(desktop), ElementsAreArray(c.before));
    // The class is given in upper case, so this finds the window only if class names match
    // regardless of case.
    const HWND notesWindow = desktop.FindWindowA("ORG.EXAMPLE.EDITOR", nullptr);
    const HWND playerWindow = desktop.FindWindowA(nullptr, "Player");
    const HWND shellWindow = desktop.FindWindowA(nullptr, "Shell");
    EXPECT_EQ(text(desktop, notesWindow), "Notes \x96 draft") << "the title in the page's code page";
    EXPECT_EQ(className(desktop, playerWindow), "org.example.Player");
    EXPECT_EQ(processOf(desktop, notesWindow), 4242u);
    EXPECT_EQ(processOf(desktop, playerWindow), 77u);
    EXPECT_EQ(processOf(desktop, shellWindow), 0u) << "a window whose process the compositor does not know";

    // A newer window, a raise, a window gone: its handle names nothing, and the others keep theirs.
    kde.map({"Terminal", "org.example.Terminal", 9, 0});
    kde.raise(player);
    kde.unmap(notes);
    // The stack went [2,3,1] to [2,3,1,4] with Terminal, to [3,1,4,2] with Player raised, to
    // [3,4,2] with Notes gone: top first, Player, Terminal, Shell.
    EXPECT_THAT(walk(desktop), ElementsAreArray(c.after));
    EXPECT_EQ(desktop.GetWindowTextA(notesWindow, nullptr, 0), 0);
    EXPECT_EQ(className(desktop, notesWindow), "");
    EXPECT_EQ(processOf(desktop, notesWindow), 0u);
    EXPECT_EQ(desktop.FindWindowA(nullptr, "Player"), playerWindow);
    EXPECT_EQ(desktop.FindWindowA(nullptr, "Shell"), shellWindow);
    const HWND terminal = desktop.FindWindowA(nullptr, "Terminal");
    for (HWND earlier : {notesWindow, playerWindow, shellWindow}) EXPECT_NE(terminal, earlier);
}

// At version 3 the order comes from announcement alone, newest first: Shell, Player, Notes before,
// and Terminal, Shell, Player after.
INSTANTIATE_TEST_SUITE_P(StackingByUuidByNumberOrNone, PlasmaWindowsAtVersion,
                         ::testing::Values(
                             // Windows and their stacking named by uuid.
                             VersionCase{16, {"Notes \x96 draft", "Shell", "Player"}, {"Player", "Terminal", "Shell"}},
                             // Named by number; the stacking by uuid comes too and is passed over.
                             VersionCase{12, {"Notes \x96 draft", "Shell", "Player"}, {"Player", "Terminal", "Shell"}},
                             // No stacking told and no end of a window's initial state marked: newest first.
                             VersionCase{3, {"Shell", "Player", "Notes \x96 draft"}, {"Terminal", "Shell", "Player"}}),
                         [](const ::testing::TestParamInfo<VersionCase>& c) {
                             return "Version" + std::to_string(c.param.version);
                         });

TEST(PlasmaWindowSource, ActivatesShowingAMinimisedWindowAndClosesWaitingForTheWindowToGo) {
    FakePlasmaCompositor kde(16);
    const auto hidden = kde.map({"Hidden", "org.example.Hidden", 1, kMinimized});
    const auto leaving = kde.map({"Leaving", "org.example.Leaving", 2, 0});
    FakePlasmaCompositor::Window stubbornWindow{"Stubborn", "org.example.Stubborn", 3, 0};
    stubbornWindow.closesWhenAsked = false;
    const auto stubborn = kde.map(stubbornWindow);
    WaylandDesktop desktop(kde.socket().c_str());
    // Bounds how long a close waits for its window to go, so the Stubborn close below is given up
    // on after 100 ms.
    desktop.setCloseWaitMs(100);

    EXPECT_TRUE(desktop.BringWindowToTop(desktop.FindWindowA(nullptr, "Hidden")));
    const auto activation = kde.asked(hidden);
    EXPECT_EQ(activation.setStates, 1);
    EXPECT_EQ(activation.stateFlags, kActive | kMinimized) << "active, and no longer minimised";
    EXPECT_EQ(activation.state, kActive);

    // The close request is sent and the call returns once the window has gone.
    const HWND leavingWindow = desktop.FindWindowA(nullptr, "Leaving");
    // Returns 0 for the close; by then the window has been unmapped, which the title check below
    // relies on.
    EXPECT_EQ(desktop.SendMessageA(leavingWindow, WM_CLOSE, 0, 0), 0);
    EXPECT_EQ(kde.asked(leaving).closes, 1);
    EXPECT_EQ(desktop.GetWindowTextA(leavingWindow, nullptr, 0), 0) << "gone before the page lists again";

    // One that stays is given up on after the wait and stays listed.
    const HWND stubbornHandle = desktop.FindWindowA(nullptr, "Stubborn");
    desktop.SendMessageA(stubbornHandle, WM_CLOSE, 0, 0);
    EXPECT_EQ(kde.asked(stubborn).closes, 1);
    EXPECT_EQ(text(desktop, stubbornHandle), "Stubborn");

    // Another message, or a handle that names nothing, asks nothing.
    desktop.SendMessageA(stubbornHandle, WM_CLOSE + 1, 0, 0);
    EXPECT_EQ(kde.asked(stubborn).closes, 1);
    // Leaving's handle names nothing now, so activation fails and no set_state reaches the
    // compositor.
    EXPECT_FALSE(desktop.BringWindowToTop(leavingWindow));
    EXPECT_EQ(kde.asked(leaving).setStates, 0);
}

}  // namespace
}  // namespace korvalen::platform::wayland
