/*
 * Checks that decideDesktop picks Wayland only when WAYLAND_DISPLAY is set and not empty and the
 * compositor lists windows, and picks X11 in each other case. A notice comes only when a Wayland
 * session's compositor lists no windows.
 */
#include "hosts/linux/DesktopChoice.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>

namespace korvalen::hosts {
namespace {

TEST(DesktopChoice, TakesTheCompositorsListInAWaylandSessionThatOffersItElseX11) {
    struct Case {
        const char* waylandDisplay;  // null: unset
        bool compositorListsWindows;
        DesktopKind kind;
        bool notice;
    };
    const std::array<Case, 5> cases{{
        {"wayland-0", true, DesktopKind::Wayland, false},
        {"wayland-0", false, DesktopKind::X11, true},
        {nullptr, false, DesktopKind::X11, false},
        {"", false, DesktopKind::X11, false},
        {nullptr, true, DesktopKind::X11, false},
    }};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.waylandDisplay ? c.waylandDisplay : "(unset)") +
                     (c.compositorListsWindows ? ", lists windows" : ", lists none"));
        // The lookup answers WAYLAND_DISPLAY from the case, where null means unset, and gives
        // every other name as unset.
        const auto lookup = [&](const char* name) -> const char* {
            return std::strcmp(name, "WAYLAND_DISPLAY") == 0 ? c.waylandDisplay : nullptr;
        };
        const auto decision = decideDesktop(lookup, c.compositorListsWindows);
        EXPECT_EQ(decision.kind, c.kind);
        // The unset and empty display cases need no notice, because no Wayland session was
        // offered.
        EXPECT_EQ(decision.notice.has_value(), c.notice);
        if (decision.notice) {
            EXPECT_NE(decision.notice->find("sway"), std::string::npos) << "names desktops that list every window";
        }
    }
}

}  // namespace
}  // namespace korvalen::hosts
