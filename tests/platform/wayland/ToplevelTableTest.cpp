#include "platform/wayland/ToplevelTable.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <array>
#include <vector>

namespace korvalen::platform::wayland {
namespace {

using ::testing::ElementsAre;

// Stand-ins for protocol objects: only their addresses matter.
std::array<int, 6> objects{};
void* key(std::size_t i) { return &objects.at(i); }

std::vector<HWND> walk(const ToplevelTable& table) {
    std::vector<HWND> order;
    for (HWND w = table.first(); w != 0; w = table.next(w)) order.push_back(w);
    return order;
}

TEST(ToplevelTable, GivesEachToplevelItsOwnHandleNeverTheDesktopsNorAReusedOne) {
    ToplevelTable table;
    const HWND a = table.add(key(0));
    const HWND b = table.add(key(1));
    EXPECT_NE(a, 0u);
    EXPECT_NE(a, ToplevelTable::kDesktop);
    EXPECT_NE(a, b);
    EXPECT_EQ(table.add(key(0)), a) << "announcing a known toplevel again keeps its handle";

    // A closed toplevel's handle names nothing, even when a new toplevel comes at the same address.
    table.remove(key(0));
    EXPECT_EQ(table.byHandle(a), nullptr);
    const HWND again = table.add(key(0));
    EXPECT_NE(again, a);
    EXPECT_NE(again, b);
    EXPECT_EQ(table.byHandle(a), nullptr);
    ASSERT_NE(table.byHandle(again), nullptr);
    EXPECT_EQ(table.byHandle(again)->key, key(0));
    EXPECT_EQ(table.byHandle(b)->key, key(1)) << "other handles stay as they were";
}

TEST(ToplevelTable, WalksNewestFirstAndStepsPastToplevelsClosedDuringTheWalk) {
    ToplevelTable table;
    std::vector<HWND> h;
    for (std::size_t i = 0; i < 5; ++i) h.push_back(table.add(key(i)));
    EXPECT_THAT(walk(table), ElementsAre(h[4], h[3], h[2], h[1], h[0]));

    // The walk stands at h[3]; it and the one after it close before the next step.
    table.remove(key(3));
    table.remove(key(2));
    EXPECT_EQ(table.next(h[3]), h[1]);
    EXPECT_EQ(table.next(h[2]), h[1]);
    table.remove(key(0));
    EXPECT_EQ(table.next(h[1]), 0u) << "the oldest is the last";
    EXPECT_EQ(table.next(h[0]), 0u);
    table.remove(key(1));
    EXPECT_EQ(table.next(h[3]), 0u) << "nothing that followed it is left";
    EXPECT_THAT(walk(table), ElementsAre(h[4]));
    EXPECT_EQ(table.next(999), 0u) << "a handle never given";
}

TEST(ToplevelTable, WalksTheCompositorsStackingOrderTopFirstWithLaterToplevelsAbove) {
    ToplevelTable table;
    std::vector<HWND> h;
    for (std::size_t i = 0; i < 4; ++i) h.push_back(table.add(key(i)));
    // Bottom to top; a key the table does not list (closed meanwhile) is passed over.
    table.restack({key(2), key(0), key(5), key(3)});
    EXPECT_THAT(walk(table), ElementsAre(h[1], h[3], h[0], h[2])) << "the one not named stays on top";
    EXPECT_EQ(table.find(nullptr, ""), h[1]) << "found topmost first";

    // A toplevel announced after the order was told goes on top; handles stay as they were.
    const HWND newer = table.add(key(4));
    table.restack({key(1), key(3), key(0), key(2)});
    EXPECT_THAT(walk(table), ElementsAre(newer, h[2], h[0], h[3], h[1]));
    EXPECT_EQ(table.byHandle(h[0])->key, key(0));

    // A walk standing on one that closes goes on with the one below it.
    table.remove(key(0));
    EXPECT_EQ(table.next(h[0]), h[3]);
}

TEST(ToplevelTable, FindsByTitleAndAppIdIgnoringCaseNewestFirst) {
    ToplevelTable table;
    const HWND older = table.add(key(0));
    const HWND newer = table.add(key(1));
    table.byKey(key(0))->title = "Notes";
    table.byKey(key(0))->appId = "org.example.Editor";
    table.byKey(key(1))->title = "notes";
    table.byKey(key(1))->appId = "Xmessage";

    struct Case {
        const char* className;
        const char* title;
        HWND expected;
    };
    const std::array<Case, 7> cases{{
        {nullptr, "NOTES", newer},
        {"ORG.EXAMPLE.EDITOR", "Notes", older},
        {"xmessage", nullptr, newer},
        {nullptr, nullptr, newer},
        {"", "Notes", 0},
        {nullptr, "Note", 0},
        {"Other", "Notes", 0},
    }};
    for (const Case& c : cases) {
        EXPECT_EQ(table.find(c.className, c.title), c.expected)
            << (c.className ? c.className : "(any class)") << " / " << (c.title ? c.title : "(any title)");
    }
    table.remove(key(1));
    EXPECT_EQ(table.find(nullptr, "notes"), older) << "a closed toplevel is found no more";
}

TEST(ToplevelTable, TellsWhetherADialogOfAToplevelIsShown) {
    ToplevelTable table;
    table.add(key(0));
    table.add(key(1));
    EXPECT_FALSE(table.hasChildOf(key(0)));
    table.byKey(key(1))->parent = key(0);
    EXPECT_TRUE(table.hasChildOf(key(0)));
    table.remove(key(1));
    EXPECT_FALSE(table.hasChildOf(key(0)));
    // The owner closes first: the dialog belongs to nothing any more.
    table.add(key(2));
    table.byKey(key(2))->parent = key(0);
    table.remove(key(0));
    EXPECT_EQ(table.byKey(key(2))->parent, nullptr);
    EXPECT_THAT(table.keys(), ElementsAre(key(2)));
}

}  // namespace
}  // namespace korvalen::platform::wayland
