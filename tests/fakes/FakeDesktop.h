/*
 * Stands in for the window manager. A vector holds the windows, and its order is the Z order. The
 * GetWindow-style calls query it, while add, remove, BringWindowToTop and WM_CLOSE messages change
 * it. Handles come from a counter and are never reused after a window is removed. Raises, messages
 * and FindWindowA calls are appended to public vectors in call order. onGetWindow lets a test
 * change the windows between steps of a walk.
 */
#pragma once

#include <algorithm>
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/Desktop.h"
#include "text/Text.h"

namespace korvalen::fakes {

// A scriptable desktop: top-level windows in Z order, topmost first. A default-constructed one has
// no windows. Raises and close requests are recorded; a close request removes a window that
// `closesOnRequest`.
class FakeDesktop : public platform::Desktop {
public:
    // A pseudo-handle for the desktop, the only window GW_CHILD answers for. Window handles start
    // at 0x100, so they never equal it.
    static constexpr platform::HWND kDesktopWindow = 1;

    struct Window {
        platform::HWND handle = 0;
        std::string title;
        std::string className;
        std::uint32_t processId = 0;
        bool closesOnRequest = true;
    };
    struct Find {
        std::optional<std::string> className;
        std::optional<std::string> windowName;
    };
    struct Message {
        platform::HWND window;
        std::uint32_t message;
    };

    std::vector<Window> windows;  // topmost first
    std::vector<platform::HWND> raised;
    std::vector<Message> messages;
    std::vector<Find> finds;
    // Runs at the start of every GetWindow call, e.g. to close a window in the middle of a walk.
    std::function<void(platform::HWND window, std::uint32_t relation)> onGetWindow;

    // Adds a window below the others and returns its handle.
    platform::HWND add(std::string title, std::string className = "FakeClass", std::uint32_t processId = 0,
                       bool closesOnRequest = true) {
        // The first window added gets handle 0x100, the next 0x101, and so on.
        const platform::HWND handle = nextHandle_++;
        windows.push_back({handle, std::move(title), std::move(className), processId, closesOnRequest});
        return handle;
    }
    void remove(platform::HWND handle) {
        std::erase_if(windows, [&](const Window& w) { return w.handle == handle; });
    }
    const Window* find(platform::HWND handle) const {
        const auto it =
            std::find_if(windows.begin(), windows.end(), [&](const Window& w) { return w.handle == handle; });
        return it == windows.end() ? nullptr : &*it;
    }
    std::vector<platform::HWND> zOrder() const {
        std::vector<platform::HWND> order;
        for (const auto& w : windows) order.push_back(w.handle);
        return order;
    }

    platform::HWND GetDesktopWindow() override { return kDesktopWindow; }
    platform::HWND GetWindow(platform::HWND window, std::uint32_t relation) override {
        if (onGetWindow) onGetWindow(window, relation);
        if (relation == platform::GW_CHILD) {
            // Only the desktop has a child, the topmost window, and that holds only while any
            // window exists.
            return window == kDesktopWindow && !windows.empty() ? windows.front().handle : 0;
        }
        if (relation != platform::GW_HWNDNEXT) return 0;
        // Returns the window just below the given one. With windows [A, B, C], B gives C and C
        // gives 0. A handle no longer present, for example one closed by onGetWindow, also gives 0
        // and so ends the walk.
        for (std::size_t k = 0; k + 1 < windows.size(); ++k) {
            if (windows[k].handle == window) return windows[k + 1].handle;
        }
        return 0;
    }
    int GetWindowTextA(platform::HWND window, char* buffer, int maxCount) override {
        const Window* w = find(window);
        return copyOut(w ? w->title : std::string(), buffer, maxCount);
    }
    platform::HWND FindWindowA(const char* className, const char* windowName) override {
        finds.push_back({className ? std::optional<std::string>(className) : std::nullopt,
                         windowName ? std::optional<std::string>(windowName) : std::nullopt});
        // An empty class name is recorded but matches nothing. A null argument matches any window,
        // and the topmost match wins.
        if (className != nullptr && className[0] == '\0') return 0;
        for (const auto& w : windows) {
            if (className != nullptr && !text::equalsIgnoreCase(w.className, className)) continue;
            if (windowName != nullptr && !text::equalsIgnoreCase(w.title, windowName)) continue;
            return w.handle;
        }
        return 0;
    }
    int GetClassNameA(platform::HWND window, char* buffer, int maxCount) override {
        const Window* w = find(window);
        return copyOut(w ? w->className : std::string(), buffer, maxCount);
    }
    std::uint32_t GetWindowThreadProcessId(platform::HWND window, std::uint32_t* processId) override {
        const Window* w = find(window);
        // An unknown window reports process 0. The process id is also returned in place of a
        // thread id.
        if (processId) *processId = w ? w->processId : 0;
        return w ? w->processId : 0;
    }
    bool BringWindowToTop(platform::HWND window) override {
        // The raise is recorded even for a handle that is not present, which then returns false.
        raised.push_back(window);
        const auto it =
            std::find_if(windows.begin(), windows.end(), [&](const Window& w) { return w.handle == window; });
        if (it == windows.end()) return false;
        // Moves the window to the top and keeps the others in order: raising C in [A, B, C] gives
        // [C, A, B].
        std::rotate(windows.begin(), it, it + 1);
        return true;
    }
    std::intptr_t SendMessageA(platform::HWND window, std::uint32_t message, std::uintptr_t, std::intptr_t) override {
        messages.push_back({window, message});
        const Window* w = find(window);
        // Only WM_CLOSE to a window that closesOnRequest removes it. Every message returns 0.
        if (message == platform::WM_CLOSE && w != nullptr && w->closesOnRequest) remove(window);
        return 0;
    }

private:
    static int copyOut(const std::string& s, char* buffer, int maxCount) {
        // Copies at most maxCount - 1 characters, ends them with a NUL and returns the count. For
        // example, "Readme" with maxCount 4 gives "Rea" and 3. A null buffer or a non-positive
        // maxCount writes nothing.
        if (buffer == nullptr || maxCount <= 0) return 0;
        const std::size_t n = std::min(s.size(), static_cast<std::size_t>(maxCount - 1));
        std::memcpy(buffer, s.data(), n);
        buffer[n] = '\0';
        return static_cast<int>(n);
    }

    platform::HWND nextHandle_ = 0x100;
};

}  // namespace korvalen::fakes
