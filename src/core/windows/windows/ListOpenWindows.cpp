#include "windows/ListOpenWindows.h"

#include <array>
#include <string>
#include <string_view>
#include <unordered_set>

#include "app/Program.h"

namespace korvalen::FuncMod {
namespace {
constexpr int kTitleBuffer = 255;
}

std::int32_t ListOpenWindows(platform::Desktop& desktop, const WindowListSink& addItem) {
    std::int32_t count = 0;
    // Titles already listed in this walk; it lives for one walk only, so every call starts afresh.
    // It has no fixed capacity: a busy desktop must not have windows silently left out.
    std::unordered_set<std::string> windowTitles;
    // A window list that changes while it is walked could lead the walk back to a window it has
    // visited; stopping there keeps the walk finite.
    std::unordered_set<platform::HWND> visited;

    platform::HWND current = desktop.GetWindow(desktop.GetDesktopWindow(), platform::GW_CHILD);
    while (current != 0 && visited.insert(current).second) {
        std::array<char, kTitleBuffer> buffer{};
        desktop.GetWindowTextA(current, buffer.data(), kTitleBuffer);
        const std::string_view text(buffer.data(), buffer.size() - 1);
        const std::string title(text.substr(0, text.find('\0')));

        const platform::HWND next = desktop.GetWindow(current, platform::GW_HWNDNEXT);
        if (!title.empty() && windowTitles.insert(title).second) {
            addItem(title);
            ++count;
        }
        current = next;
    }
    return count;
}

std::int32_t ListOpenWindows(Program& program, const WindowListSink& addItem) {
    return ListOpenWindows(program.services.desktop, addItem);
}

}  // namespace korvalen::FuncMod
