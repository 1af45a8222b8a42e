#include "platform/win32/Win32Desktop.h"

#include "platform/win32/Win32Api.h"

#include <memory>

namespace korvalen::platform::win32 {

namespace {

// The bound of a send when nothing can be served meanwhile.
constexpr UINT kSendTimeoutMs = 2000;
// How long a waiting send rests between looks when the user interface has nothing to do.
constexpr DWORD kPauseMs = 15;

// The answer of a sent message. Shared with the reply callback, which may come after the sender
// has given up on a hung window; whichever is last frees it.
struct Reply {
    bool done = false;
    LRESULT result = 0;
};

void CALLBACK onReply(::HWND, UINT, ULONG_PTR data, LRESULT result) {
    auto* reply = reinterpret_cast<std::shared_ptr<Reply>*>(data);
    (*reply)->done = true;
    (*reply)->result = result;
    delete reply;
}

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
    const ::HWND target = toNative(window);
    if (events_ == nullptr) {
        DWORD_PTR result = 0;
        if (!::SendMessageTimeoutA(target, message, wParam, lParam, SMTO_ABORTIFHUNG, kSendTimeoutMs, &result)) {
            return 0;
        }
        return static_cast<std::intptr_t>(result);
    }
    auto reply = std::make_shared<Reply>();
    auto* forCallback = new std::shared_ptr<Reply>(reply);
    if (!::SendMessageCallbackA(target, message, wParam, lParam, onReply, reinterpret_cast<ULONG_PTR>(forCallback))) {
        delete forCallback;
        return 0;
    }
    // A window destroyed before its reply, or hung, is not waited for; a reply that never comes
    // leaves its few bytes behind.
    while (!reply->done && ::IsWindow(target) && !::IsHungAppWindow(target)) {
        events_->doEvents();
        // The reply is delivered by a look at this thread's messages; this one takes none away.
        MSG none;
        ::PeekMessageA(&none, nullptr, WM_APP + 0x3FFF, WM_APP + 0x3FFF, PM_NOREMOVE);
        if (!reply->done) ::MsgWaitForMultipleObjects(0, nullptr, FALSE, kPauseMs, QS_ALLINPUT);
    }
    return reply->done ? static_cast<std::intptr_t>(reply->result) : 0;
}

}  // namespace korvalen::platform::win32
