#pragma once

#include <cstdint>

#include "platform/Desktop.h"

namespace korvalen::platform::win32 {

// The desktop's windows over user32, call for call. A window closed with WM_CLOSE gets a bounded
// wait (SendMessageTimeoutA), so a window that hangs cannot hang the caller.
class Win32Desktop : public Desktop {
public:
    HWND GetDesktopWindow() override;
    HWND GetWindow(HWND window, std::uint32_t relation) override;
    int GetWindowTextA(HWND window, char* buffer, int maxCount) override;
    HWND FindWindowA(const char* className, const char* windowName) override;
    int GetClassNameA(HWND window, char* buffer, int maxCount) override;
    std::uint32_t GetWindowThreadProcessId(HWND window, std::uint32_t* processId) override;
    bool BringWindowToTop(HWND window) override;
    std::intptr_t SendMessageA(HWND window, std::uint32_t message, std::uintptr_t wParam,
                               std::intptr_t lParam) override;
};

}  // namespace korvalen::platform::win32
