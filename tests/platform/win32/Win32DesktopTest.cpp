/*
 * Tests Win32Desktop against real top-level windows that the test makes with its own registered
 * class. The tests cover walking the desktop, reading titles, class names and owners, finding
 * windows by title and class, raising, and closing through WM_CLOSE, both for a window of another
 * thread and for one whose close handler runs a modal loop. Native ::HWND values are turned into
 * the platform's handles with fromNative before they are passed to the desktop. For the waiting
 * close, the desktop is given a HookedEventLoop with yieldWhileWaiting before SendMessageA, and
 * the loop's hook plays the user who answers the window's question.
 */
#include "platform/win32/Win32Desktop.h"
#include "platform/win32/Win32Api.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <string>
#include <thread>

namespace korvalen::platform::win32 {
namespace {

constexpr const char* kClass = "KorvalenTestWindow";

// Posting quit on destroy ends the message loop of the thread that owns the window, which is how
// the owner threads in these tests finish.
LRESULT CALLBACK testWindowProc(::HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_DESTROY) ::PostQuitMessage(0);
    return ::DefWindowProcA(window, message, wParam, lParam);
}

// The result of RegisterClassA is not checked: SetUp calls this for every test, and once the class
// exists the later registrations fail while the first one stays in use.
void registerClass() {
    WNDCLASSA windowClass{};
    windowClass.lpfnWndProc = testWindowProc;
    windowClass.hInstance = ::GetModuleHandleA(nullptr);
    windowClass.lpszClassName = kClass;
    ::RegisterClassA(&windowClass);
}

::HWND makeWindow(const std::string& title, bool visible) {
    // With no parent the window is top-level, so the walk from the desktop can reach it, whether
    // or not it is visible.
    return ::CreateWindowExA(0, kClass, title.c_str(), WS_OVERLAPPEDWINDOW | (visible ? WS_VISIBLE : 0), 10, 10, 200,
                             100, nullptr, nullptr, ::GetModuleHandleA(nullptr), nullptr);
}

// A window that asks its user before closing: its WM_CLOSE runs a modal loop, as a message box
// does, until the test gives the answer (1: close, 2: keep).
std::atomic<int> askAnswer{0};
// True only while the WM_CLOSE handler is inside its loop; the test thread reads it from outside.
std::atomic<bool> asking{false};

// While no answer has come, the handler keeps dispatching this thread's messages, polling every 5
// ms; answer 1 destroys the window, answer 2 returns 0 and leaves it open.
LRESULT CALLBACK askingWindowProc(::HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_CLOSE) {
        asking = true;
        while (askAnswer == 0) {
            MSG pending;
            while (::PeekMessageA(&pending, nullptr, 0, 0, PM_REMOVE)) ::DispatchMessageA(&pending);
            ::Sleep(5);
        }
        asking = false;
        if (askAnswer == 1) ::DestroyWindow(window);
        return 0;
    }
    if (message == WM_DESTROY) ::PostQuitMessage(0);
    return ::DefWindowProcA(window, message, wParam, lParam);
}

// The event loop a waiting send serves; each yield runs the hook (the user).
struct HookedEventLoop : EventLoop {
    std::function<void()> hook;
    int yields = 0;
    // The count goes up before the hook runs, so the hook sees 1 on the first yield.
    void doEvents() override {
        ++yields;
        if (hook) hook();
    }
};

// Real top-level windows made by the test, found by walking the desktop as the window list does.
class Win32DesktopTest : public ::testing::Test {
protected:
    void SetUp() override {
        registerClass();
        // The process id in the title keeps FindWindowA from hitting windows of another run.
        title_ = "Korvalen test window " + std::to_string(::GetCurrentProcessId());
    }

    // Whether the walk from the desktop reaches the window.
    bool walkFinds(platform::HWND target) {
        // Starts at the first child of the desktop window and follows GW_HWNDNEXT until 0, the way
        // the window list walks.
        for (platform::HWND w = desktop.GetWindow(desktop.GetDesktopWindow(), GW_CHILD); w != 0;
             w = desktop.GetWindow(w, GW_HWNDNEXT)) {
            if (w == target) return true;
        }
        return false;
    }

    Win32Desktop desktop;
    std::string title_;
};

TEST_F(Win32DesktopTest, WalksTitlesClassesAndOwnersOfRealWindows) {
    const ::HWND shown = makeWindow(title_, true);
    const ::HWND hidden = makeWindow(title_ + " hidden", false);
    ASSERT_NE(shown, nullptr);
    ASSERT_NE(hidden, nullptr);
    EXPECT_TRUE(walkFinds(fromNative(shown)));
    EXPECT_TRUE(walkFinds(fromNative(hidden))) << "hidden windows are listed too";

    char buffer[256];
    // The whole title fits in 256 bytes, so the count equals the title's length.
    EXPECT_EQ(desktop.GetWindowTextA(fromNative(shown), buffer, sizeof buffer), static_cast<int>(title_.size()));
    EXPECT_EQ(buffer, title_);
    // A buffer of 9 holds 8 characters plus the NUL, so 8 are returned.
    EXPECT_EQ(desktop.GetWindowTextA(fromNative(shown), buffer, 9), 8) << "cut to the buffer, with its NUL";
    EXPECT_EQ(std::string(buffer), title_.substr(0, 8));
    // 18 is the length of the class name: 8 + 4 + 6 characters.
    EXPECT_EQ(desktop.GetClassNameA(fromNative(shown), buffer, sizeof buffer), 18);
    EXPECT_STREQ(buffer, kClass);

    std::uint32_t process = 0;
    // The call returns the id of the thread that made the window and writes the process id; both
    // belong to this test.
    EXPECT_EQ(desktop.GetWindowThreadProcessId(fromNative(shown), &process), ::GetCurrentThreadId());
    EXPECT_EQ(process, ::GetCurrentProcessId());

    std::string upper = title_;
    for (char& c : upper) c = static_cast<char>(::toupper(static_cast<unsigned char>(c)));
    EXPECT_EQ(desktop.FindWindowA(nullptr, upper.c_str()), fromNative(shown)) << "titles match in any case";
    EXPECT_EQ(desktop.FindWindowA(kClass, title_.c_str()), fromNative(shown));
    EXPECT_EQ(desktop.FindWindowA("NoSuchClass", title_.c_str()), 0u);
    EXPECT_EQ(desktop.FindWindowA(nullptr, "Window Not Found!!! nowhere"), 0u);
    EXPECT_TRUE(desktop.BringWindowToTop(fromNative(shown)));

    // DefWindowProc destroys the window on WM_CLOSE, so the handle is invalid afterwards.
    desktop.SendMessageA(fromNative(shown), WM_CLOSE, 0, 0);
    EXPECT_FALSE(::IsWindow(shown)) << "closed by WM_CLOSE";
    EXPECT_FALSE(walkFinds(fromNative(shown)));
    EXPECT_EQ(desktop.GetWindowTextA(fromNative(shown), buffer, sizeof buffer), 0) << "a window that is gone";
    ::DestroyWindow(hidden);
}

TEST_F(Win32DesktopTest, ClosesAWindowOfAnotherThread) {
    std::atomic<::HWND> made{nullptr};
    // The window lives on its own thread with its own message loop, so the desktop's send must be
    // dispatched by that loop; the destroy then posts quit there and the thread ends.
    std::thread owner([&] {
        const ::HWND window = makeWindow(title_ + " other", true);
        made = window;
        MSG message;
        while (::GetMessageA(&message, nullptr, 0, 0) > 0) ::DispatchMessageA(&message);
    });
    while (made.load() == nullptr) ::Sleep(10);
    const platform::HWND window = desktop.FindWindowA(nullptr, (title_ + " other").c_str());
    ASSERT_EQ(window, fromNative(made.load()));
    desktop.SendMessageA(window, WM_CLOSE, 0, 0);
    owner.join();
    EXPECT_FALSE(::IsWindow(made.load()));
}

// The send returns once the window has handled the close, however long its user takes to answer,
// and the program is served meanwhile.
TEST_F(Win32DesktopTest, CloseWaitsWhileTheWindowAsksItsUser) {
    // A second class whose procedure asks before closing.
    WNDCLASSA windowClass{};
    windowClass.lpfnWndProc = askingWindowProc;
    windowClass.hInstance = ::GetModuleHandleA(nullptr);
    windowClass.lpszClassName = "KorvalenAskingWindow";
    ::RegisterClassA(&windowClass);
    for (const int answer : {1, 2}) {
        SCOPED_TRACE(answer == 1 ? "the user lets it close" : "the user keeps it");
        askAnswer = 0;
        std::atomic<::HWND> made{nullptr};
        std::thread owner([&] {
            made = ::CreateWindowExA(0, "KorvalenAskingWindow", (title_ + " asks").c_str(), WS_OVERLAPPEDWINDOW, 10, 10,
                                     200, 100, nullptr, nullptr, ::GetModuleHandleA(nullptr), nullptr);
            MSG message;
            while (::GetMessageA(&message, nullptr, 0, 0) > 0) ::DispatchMessageA(&message);
        });
        while (made.load() == nullptr) ::Sleep(10);
        // The hook answers only after more than 200 yields and only while the window is inside its
        // loop, so the answer arrives long after the send has started.
        HookedEventLoop events;
        // The user answers well after the two seconds a bounded send would have waited.
        events.hook = [&] {
            if (asking && events.yields > 200 && askAnswer == 0) askAnswer = answer;
        };
        // Registered before the send, so that the waiting send yields to these events.
        desktop.yieldWhileWaiting(events);
        desktop.SendMessageA(fromNative(made.load()), WM_CLOSE, 0, 0);
        // The state is captured right after the send returns, before the clean-up below can change
        // it.
        const bool answered = askAnswer != 0;
        const bool stillAsking = asking;
        const bool stillThere = ::IsWindow(made.load()) != FALSE;
        if (askAnswer == 0) askAnswer = answer;  // lets the window's thread end if the send did not wait
        ::PostThreadMessageA(::GetWindowThreadProcessId(made.load(), nullptr), WM_QUIT, 0, 0);
        // With answer 1 the destroyed window has already posted its own quit; with answer 2 the
        // thread message ends the loop.
        owner.join();
        EXPECT_TRUE(answered);
        EXPECT_FALSE(stillAsking);
        // The window is still there afterwards only when the user kept it.
        EXPECT_EQ(stillThere, answer == 2);
    }
}

}  // namespace
}  // namespace korvalen::platform::win32
