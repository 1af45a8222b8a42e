#pragma once

#include <cstdint>

#include "platform/Desktop.h"
#include "platform/Runtime.h"

namespace korvalen::platform::win32 {

// The desktop's windows over user32, call for call. A message is sent as SendMessageA does: it
// returns once the window has handled it, which for WM_CLOSE may include the window asking its
// user. Meanwhile the event loop given to yieldWhileWaiting is served, so the program stays usable;
// the wait ends early when the window is destroyed or counts as hung (IsHungAppWindow: no message
// taken for five seconds), so a window that hangs cannot hang the caller. Without an event loop the
// wait is bounded (SendMessageTimeoutA, 2 s).
class Win32Desktop : public Desktop {
public:
    void yieldWhileWaiting(platform::EventLoop& events) { events_ = &events; }

    HWND GetDesktopWindow() override;
    HWND GetWindow(HWND window, std::uint32_t relation) override;
    int GetWindowTextA(HWND window, char* buffer, int maxCount) override;
    HWND FindWindowA(const char* className, const char* windowName) override;
    int GetClassNameA(HWND window, char* buffer, int maxCount) override;
    std::uint32_t GetWindowThreadProcessId(HWND window, std::uint32_t* processId) override;
    bool BringWindowToTop(HWND window) override;
    std::intptr_t SendMessageA(HWND window, std::uint32_t message, std::uintptr_t wParam,
                               std::intptr_t lParam) override;

private:
    platform::EventLoop* events_ = nullptr;
};

}  // namespace korvalen::platform::win32
