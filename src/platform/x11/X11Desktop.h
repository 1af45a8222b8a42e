#pragma once

#include <memory>

#include "platform/Desktop.h"
#include "platform/Runtime.h"

namespace korvalen::platform::x11 {

// The desktop as an X server shows it. A window handle is an X window id; the top-level windows are
// the root window's children, topmost first. Under a reparenting window manager a top-level window is
// a frame, and its title, class and process id are those of the client window inside it.
//
// Without a display (none given, $DISPLAY unset, or the server unreachable) this is an empty
// desktop: the desktop window has no children and every other call fails softly.
class X11Desktop : public Desktop {
public:
    // displayName null: $DISPLAY.
    explicit X11Desktop(const char* displayName = nullptr);
    ~X11Desktop() override;
    X11Desktop(const X11Desktop&) = delete;
    X11Desktop& operator=(const X11Desktop&) = delete;

    bool connected() const;

    HWND GetDesktopWindow() override;
    HWND GetWindow(HWND window, std::uint32_t relation) override;
    int GetWindowTextA(HWND window, char* buffer, int maxCount) override;
    HWND FindWindowA(const char* className, const char* windowName) override;
    int GetClassNameA(HWND window, char* buffer, int maxCount) override;
    // X has no threads per window: returns the process id in both places. It is the client's
    // _NET_WM_PID, else the X server's record of the local process that made the client window,
    // else 0.
    std::uint32_t GetWindowThreadProcessId(HWND window, std::uint32_t* processId) override;
    bool BringWindowToTop(HWND window) override;
    // WM_CLOSE asks the window to close (never kills its client) and returns once the window has
    // handled the request: it has been destroyed or hidden, or it answered a ping sent after the
    // request without showing a dialog (it asked its user, who kept it, or it ignores requests). A
    // dialog of the window's is waited for without bound; a window that shows no sign of life for
    // closeWaitMs is given up on. The wait yields to the event loop given to yieldWhileWaiting.
    // Other messages are ignored. Returns 0.
    std::intptr_t SendMessageA(HWND window, std::uint32_t message, std::uintptr_t wParam,
                               std::intptr_t lParam) override;

    // How long a closing window may show no sign of life before it counts as hung (five seconds
    // unless changed, as long as Windows gives a window).
    void setCloseWaitMs(int ms);
    // Served while a close request waits, so the program stays usable meanwhile.
    void yieldWhileWaiting(platform::EventLoop& events);

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace korvalen::platform::x11
