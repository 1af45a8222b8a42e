/*
 * Runs ListOpenWindows against a live X11Desktop, with windows created and later destroyed through
 * an xtest::XClient, so these tests need an X display. Windows are made bottom first, so the walk
 * lists them in reverse order of creation. The tests cover untitled, repeated and overlong titles,
 * UTF-8 names from netWmName, more than 101 windows and a display that cannot be opened.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/x11/X11Desktop.h"
#include "platform/x11/XTestWindows.h"
#include "windows/ListOpenWindows.h"

namespace korvalen::FuncMod {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using xtest::WindowProps;

std::vector<std::string> listed(platform::Desktop& desktop, std::int32_t& count) {
    std::vector<std::string> entries;
    count = ListOpenWindows(desktop, [&](const std::string& t) { entries.push_back(t); });
    return entries;
}

TEST(ListOpenWindowsOnX11, ListsTheDesktopsTitledWindows) {
    xtest::XClient x;
    platform::x11::X11Desktop desktop;
    const std::string longTitle(300, 'w');
    std::vector<Window> made;
    // Made bottom first, so the walk meets them in reverse.
    made.push_back(x.titled(longTitle));
    made.push_back(x.titled("Hidden helper", false));
    // In the expected title é becomes the single byte 0xE9, and the check mark, which has no
    // single-byte form, becomes '?'.
    WindowProps utf8;
    utf8.netWmName =
        "Pr\xC3\xA9"
        "f\xC3\xA9rences \xE2\x9C\x93";  // "Préférences ✓"
    made.push_back(x.make(utf8));
    made.push_back(x.titled("TWIN"));
    made.push_back(x.titled("Twin"));
    made.push_back(x.titled("Twin"));
    // Default WindowProps give no title, so this window is skipped.
    made.push_back(x.make(WindowProps{}));
    made.push_back(x.titled(" "));

    std::int32_t count = 0;
    const auto entries = listed(desktop, count);
    // Eight windows give six entries: the untitled one is skipped, the second "Twin" is dropped,
    // and the window made with false is still listed.
    EXPECT_THAT(entries, ElementsAre(" ", "Twin", "TWIN",
                                     "Pr\xE9"
                                     "f\xE9rences ?",
                                     "Hidden helper", longTitle.substr(0, 254)));
    EXPECT_EQ(count, 6);

    std::int32_t again = 0;
    // A second walk over the same windows gives the same entries.
    EXPECT_EQ(listed(desktop, again), entries);
    for (Window w : made) x.destroy(w);
}

TEST(ListOpenWindowsOnX11, ListsMoreThanAHundredAndOneWindows) {
    xtest::XClient x;
    platform::x11::X11Desktop desktop;
    std::vector<Window> made;
    std::vector<std::string> expected;
    for (int i = 0; i < 130; ++i) {
        made.push_back(x.titled("Window " + std::to_string(i)));
        // Each new title goes to the front of expected, because the last window made is the
        // topmost.
        expected.insert(expected.begin(), "Window " + std::to_string(i));
    }
    std::int32_t count = 0;
    EXPECT_THAT(listed(desktop, count), ElementsAreArray(expected));
    EXPECT_EQ(count, 130);
    for (Window w : made) x.destroy(w);
}

TEST(ListOpenWindowsOnX11, IsEmptyWithoutADisplay) {
    // ":9999" is expected not to open, so nothing is listed and count, preset to -1, becomes 0.
    platform::x11::X11Desktop desktop(":9999");
    std::int32_t count = -1;
    EXPECT_TRUE(listed(desktop, count).empty());
    EXPECT_EQ(count, 0);
}

}  // namespace
}  // namespace korvalen::FuncMod
