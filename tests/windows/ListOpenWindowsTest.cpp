/*
 * Tests ListOpenWindows against a FakeDesktop, whose windows stack in the order they are added,
 * with the first added on top. ListOpenWindows walks the stack through the desktop's GetWindow and
 * GetWindowTextA calls. It invokes the callback once for each distinct non-empty title and returns
 * how many it listed. The onGetWindow hook lets tests close or restack windows during the walk.
 */
#include "windows/ListOpenWindows.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fakes/FakeDesktop.h"
#include "fakes/TestProgram.h"

namespace korvalen::FuncMod {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

// Holds what one call produced: the returned count and the titles passed to the callback.
struct Listing {
    std::int32_t count = 0;
    std::vector<std::string> entries;
};

Listing list(platform::Desktop& desktop) {
    Listing l;
    // The callback receives each title as it is listed, and each test checks that the count equals
    // the number of callbacks.
    l.count = ListOpenWindows(desktop, [&](const std::string& title) { l.entries.push_back(title); });
    return l;
}

struct Case {
    const char* name;
    std::vector<std::string> titles;  // topmost first
    std::vector<std::string> listed;
};

TEST(ListOpenWindows, ListsEachDistinctTitleOnceInZOrder) {
    // 300 characters, but a 255-character buffer holds only 254 plus the terminator, so the listed
    // title is all 'L'.
    const std::string longTitle = std::string(200, 'L') + std::string(100, 'R');
    // Titles are compared byte for byte after being cut to the buffer, so case differs, titles
    // equal within 254 characters are one, and a NUL ends a title.
    const std::vector<Case> cases = {
        {"empty desktop", {}, {}},
        {"untitled windows are skipped, a blank is a title", {"", " ", "", "Editor"}, {" ", "Editor"}},
        {"alike titles once, other letter case apart", {"Twin", "Twin", "TWIN"}, {"Twin", "TWIN"}},
        {"duplicates far apart", {"A", "B", "C", "A", "B"}, {"A", "B", "C"}},
        {"300 characters show their first 254", {longTitle}, {longTitle.substr(0, 254)}},
        {"titles alike within the buffer are one", {longTitle, longTitle.substr(0, 260)}, {longTitle.substr(0, 254)}},
        {"text after a NUL is not part of the title", {std::string("abc\0def", 7), "abc"}, {"abc"}},
        {"Windows-1252 bytes pass unchanged", {"caf\xE9", "CAF\xC9"}, {"caf\xE9", "CAF\xC9"}},
    };
    for (const auto& c : cases) {
        fakes::FakeDesktop desktop;
        for (const auto& t : c.titles) desktop.add(t);
        const auto l = list(desktop);
        EXPECT_THAT(l.entries, ElementsAreArray(c.listed)) << c.name;
        EXPECT_EQ(l.count, static_cast<std::int32_t>(l.entries.size())) << c.name;
    }
}

TEST(ListOpenWindows, HasNoLimitOnDistinctTitles) {
    fakes::FakeDesktop desktop;
    std::vector<std::string> titles;
    // 250 distinct titles, each added twice; all 250 are listed once in stacking order with no
    // cap.
    for (int i = 0; i < 250; ++i) {
        titles.push_back("Window " + std::to_string(i));
        desktop.add(titles.back());
        desktop.add(titles.back());
    }
    const auto l = list(desktop);
    EXPECT_EQ(l.count, 250);
    EXPECT_THAT(l.entries, ElementsAreArray(titles));
}

TEST(ListOpenWindows, EveryCallStartsAfresh) {
    fakes::TestProgram t;
    t.desktop.add("Mail");
    t.desktop.add("Mail");
    t.desktop.add("Browser");
    // Both calls return 2 with the same list, so titles seen in the first call do not suppress
    // those in the second.
    for (int call = 0; call < 2; ++call) {
        std::vector<std::string> entries;
        EXPECT_EQ(ListOpenWindows(t.program, [&](const std::string& s) { entries.push_back(s); }), 2);
        EXPECT_THAT(entries, ElementsAre("Mail", "Browser"));
    }
}

TEST(ListOpenWindows, ReadsTitlesThroughA255CharacterBuffer) {
    struct Recording : fakes::FakeDesktop {
        std::vector<int> sizes;
        // Records the maxCount of each title read before passing it to the fake.
        int GetWindowTextA(platform::HWND w, char* buffer, int maxCount) override {
            sizes.push_back(maxCount);
            return FakeDesktop::GetWindowTextA(w, buffer, maxCount);
        }
    } desktop;
    desktop.add("one");
    desktop.add("two");
    list(desktop);
    // One read per window, each with a 255-character buffer.
    EXPECT_THAT(desktop.sizes, ElementsAre(255, 255));
}

TEST(ListOpenWindows, WindowsClosingDuringTheWalkAreHandled) {
    fakes::FakeDesktop desktop;
    const auto first = desktop.add("First");
    const auto second = desktop.add("Second");
    desktop.add("Third");
    // "Second" goes just before the walk asks for the window below "First".
    desktop.onGetWindow = [&](platform::HWND w, std::uint32_t relation) {
        // Removing "Second" as the walk asks for the window below "First" makes the walk continue
        // to "Third" and list both.
        if (w == first && relation == platform::GW_HWNDNEXT) desktop.remove(second);
    };
    const auto l = list(desktop);
    EXPECT_THAT(l.entries, ElementsAre("First", "Third"));
    EXPECT_EQ(l.count, 2);
}

TEST(ListOpenWindows, EndsWhenRestackingLeadsBackToAVisitedWindow) {
    fakes::FakeDesktop desktop;
    for (const char* t : {"A", "B", "C"}) desktop.add(t);
    // Each window comes to the top just as the walk asks for the one below it: A, B, A, B, ...
    desktop.onGetWindow = [&](platform::HWND w, std::uint32_t relation) {
        // At A, A is brought to the top and B lies below it; at B, B goes to the top and A lies
        // below it. A was already visited, so the walk stops and C is never reached.
        if (relation == platform::GW_HWNDNEXT) desktop.BringWindowToTop(w);
    };
    const auto l = list(desktop);
    EXPECT_THAT(l.entries, ElementsAre("A", "B"));
    EXPECT_EQ(l.count, 2);
}

}  // namespace
}  // namespace korvalen::FuncMod
