#include "platform/win32/Win32Desktop.h"

#include "platform/win32/Win32Api.h"

namespace korvalen::platform::win32 {

namespace {

// About as long as the Linux desktop waits for a closed window to go.
constexpr UINT kSendTimeoutMs = 2000;

}  // namespace

HWND Win32Desktop::GetDesktopWindow() { return fromNative(::GetDesktopWindow()); }

HWND Win32Desktop::GetWindow(HWND window, std::uint32_t relation) {
    return fromNative(::GetWindow(toNative(window), relation));
}

int Win32Desktop::GetWindowTextA(HWND window, char* buffer, int maxCount) {
    if (buffer == nullptr || maxCount <= 0) return 0;
    return ::GetWindowTextA(toNative(window), buffer, maxCount);
}

HWND Win32Desktop::FindWindowA(const char* className, const char* windowName) {
    return fromNative(::FindWindowA(className, windowName));
}

int Win32Desktop::GetClassNameA(HWND window, char* buffer, int maxCount) {
    if (buffer == nullptr || maxCount <= 0) return 0;
    return ::GetClassNameA(toNative(window), buffer, maxCount);
}

std::uint32_t Win32Desktop::GetWindowThreadProcessId(HWND window, std::uint32_t* processId) {
    DWORD process = 0;
    const DWORD thread = ::GetWindowThreadProcessId(toNative(window), &process);
    if (processId != nullptr) *processId = process;
    return thread;
}

bool Win32Desktop::BringWindowToTop(HWND window) { return ::BringWindowToTop(toNative(window)) != FALSE; }

std::intptr_t Win32Desktop::SendMessageA(HWND window, std::uint32_t message, std::uintptr_t wParam,
                                         std::intptr_t lParam) {
    DWORD_PTR result = 0;
    if (!::SendMessageTimeoutA(toNative(window), message, wParam, lParam, SMTO_ABORTIFHUNG, kSendTimeoutMs, &result)) {
        return 0;
    }
    return static_cast<std::intptr_t>(result);
}

}  // namespace korvalen::platform::win32
