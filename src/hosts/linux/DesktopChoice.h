#pragma once

#include <memory>
#include <optional>
#include <string>

#include "platform/Desktop.h"
#include "platform/Runtime.h"
#include "platform/linux/EnvironmentLookup.h"

// Which windows the application watcher sees: those of a Wayland compositor that lists every
// window, or those of the X server.
namespace korvalen::hosts {

enum class DesktopKind { Wayland, X11 };

struct DesktopDecision {
    DesktopKind kind = DesktopKind::X11;
    // Said once on standard error: a Wayland session whose compositor lists no windows to other
    // programs, so only the X11 ones are seen.
    std::optional<std::string> notice;
};

// In a Wayland session ($WAYLAND_DISPLAY set) the compositor's list when it offers one; else the
// X server's windows, as in every X session.
DesktopDecision decideDesktop(const platform::linux_env::EnvironmentLookup& lookup, bool compositorListsWindows);

// The desktop service of this session, whose close waits serve `events`; tells the notice, if
// any, on standard error.
std::unique_ptr<platform::Desktop> chooseDesktop(platform::EventLoop& events);

}  // namespace korvalen::hosts
