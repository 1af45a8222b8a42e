#pragma once

#include <memory>

#include "platform/Desktop.h"
#include "platform/Runtime.h"

namespace korvalen::platform::wayland {

// The desktop as a Wayland compositor that lists other clients' toplevels shows it, native and
// XWayland windows alike: over KDE Plasma's window-management protocol where the compositor offers
// it (PlasmaWindowSource), else over wlroots' foreign-toplevel management (WlrToplevelSource). A
// window handle stands for a toplevel (see ToplevelTable); the desktop window's handle is 1 and its
// children are the toplevels, topmost first.
//
// Without a compositor, or with one that offers neither protocol, this is an empty desktop
// (offered() is false): the desktop window has no children and every other call fails softly.
class WaylandDesktop : public Desktop {
public:
    // displayName null: $WAYLAND_DISPLAY.
    explicit WaylandDesktop(const char* displayName = nullptr);
    ~WaylandDesktop() override;
    WaylandDesktop(const WaylandDesktop&) = delete;
    WaylandDesktop& operator=(const WaylandDesktop&) = delete;

    // Connected to a compositor that lists its toplevels to this program.
    bool offered() const;

    HWND GetDesktopWindow() override;
    // GW_CHILD of the desktop window first catches up with the compositor, so a walk lists what
    // is shown now.
    HWND GetWindow(HWND window, std::uint32_t relation) override;
    int GetWindowTextA(HWND window, char* buffer, int maxCount) override;
    HWND FindWindowA(const char* className, const char* windowName) override;
    // The class is the toplevel's app id.
    int GetClassNameA(HWND window, char* buffer, int maxCount) override;
    // The process the compositor tells (KDE's does), else 0; in both places.
    std::uint32_t GetWindowThreadProcessId(HWND window, std::uint32_t* processId) override;
    // Asks the compositor to activate the toplevel (raise and focus it; wlroots' for the first seat,
    // KDE's showing it if it was minimised).
    bool BringWindowToTop(HWND window) override;
    // WM_CLOSE asks the compositor to close the toplevel (its client decides) and returns once it
    // has closed, or once it has shown no sign of closing for closeWaitMs; while a dialog of its own
    // is shown (it asks its user) the wait goes on. The wait yields to the event loop given to
    // yieldWhileWaiting. Other messages are ignored. Returns 0.
    std::intptr_t SendMessageA(HWND window, std::uint32_t message, std::uintptr_t wParam,
                               std::intptr_t lParam) override;

    void setCloseWaitMs(int ms);
    void yieldWhileWaiting(platform::EventLoop& events);

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace korvalen::platform::wayland
