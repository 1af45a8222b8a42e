/*
 * Picks the desktop service that lists other programs' windows. decideDesktop is a plain rule over
 * an environment lookup and whether the compositor offers a window list, and chooseDesktop applies
 * it to this process. A Wayland desktop object is built only when $WAYLAND_DISPLAY is non-empty,
 * and its offered() answer feeds the rule. The chosen service is told to yield to the event loop
 * while it waits.
 */
#include "hosts/linux/DesktopChoice.h"

#include <cstdio>
#include <cstdlib>

#include "platform/wayland/WaylandDesktop.h"
#include "platform/x11/X11Desktop.h"

namespace korvalen::hosts {

DesktopDecision decideDesktop(const platform::linux_env::EnvironmentLookup& lookup, bool compositorListsWindows) {
    const char* wayland = lookup("WAYLAND_DISPLAY");
    // An unset or empty WAYLAND_DISPLAY gives the default decision: X11 with no notice.
    if (wayland == nullptr || wayland[0] == '\0') return {};
    if (compositorListsWindows) return {DesktopKind::Wayland, std::nullopt};
    // A Wayland session whose compositor lists no windows falls back to X11 and carries the
    // notice.
    return {DesktopKind::X11,
            "This Wayland desktop does not let other programs list its windows, so the application watcher "
            "shows only the windows of programs that run through XWayland. Desktops built on wlroots (sway, "
            "Hyprland, labwc, Wayfire, river) list every window, and so does KDE Plasma to Korvalen installed "
            "with its desktop entry."};
}

std::unique_ptr<platform::Desktop> chooseDesktop(platform::EventLoop& events) {
    std::unique_ptr<platform::wayland::WaylandDesktop> wayland;
    if (const char* name = std::getenv("WAYLAND_DISPLAY"); name != nullptr && name[0] != '\0') {
        wayland = std::make_unique<platform::wayland::WaylandDesktop>();
    }
    // wayland is non-null only when the variable was non-empty, so a Wayland decision always comes
    // with a built object to return.
    const auto decision = decideDesktop(::getenv, wayland != nullptr && wayland->offered());
    if (decision.notice) std::fprintf(stderr, "%s\n", decision.notice->c_str());
    if (decision.kind == DesktopKind::Wayland) {
        wayland->yieldWhileWaiting(events);
        return wayland;
    }
    // Any Wayland object built above is destroyed on return, and the X11 desktop is used instead.
    auto x11 = std::make_unique<platform::x11::X11Desktop>();
    x11->yieldWhileWaiting(events);
    return x11;
}

}  // namespace korvalen::hosts
