#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>

namespace korvalen::platform {

// Shaped like the window-manager calls the program makes. Text is Windows-1252.
using HWND = std::uint32_t;

constexpr std::uint32_t GW_HWNDNEXT = 2;
constexpr std::uint32_t GW_CHILD = 5;
constexpr std::uint32_t WM_CLOSE = 16;

class Desktop {
public:
    virtual ~Desktop() = default;

    virtual HWND GetDesktopWindow() = 0;
    virtual HWND GetWindow(HWND window, std::uint32_t relation) = 0;
    // Copies at most maxCount - 1 characters and a NUL; returns the characters copied.
    virtual int GetWindowTextA(HWND window, char* buffer, int maxCount) = 0;
    // className may be null (any class); the title is compared without regard to letter case.
    virtual HWND FindWindowA(const char* className, const char* windowName) = 0;
    virtual int GetClassNameA(HWND window, char* buffer, int maxCount) = 0;
    virtual std::uint32_t GetWindowThreadProcessId(HWND window, std::uint32_t* processId) = 0;
    virtual bool BringWindowToTop(HWND window) = 0;
    virtual std::intptr_t SendMessageA(HWND window, std::uint32_t message, std::uintptr_t wParam,
                                       std::intptr_t lParam) = 0;
};

// Fills a caller's buffer as GetWindowTextA and GetClassNameA do: at most maxCount - 1 characters
// and a NUL; returns the characters copied.
inline int CopyWindowText(const std::string& text, char* buffer, int maxCount) {
    if (buffer == nullptr || maxCount <= 0) return 0;
    const std::size_t n = std::min(text.size(), static_cast<std::size_t>(maxCount - 1));
    std::memcpy(buffer, text.data(), n);
    buffer[n] = '\0';
    return static_cast<int>(n);
}

}  // namespace korvalen::platform
