/*
 * Exercises the Win32 toolkit behind the forms layer: windows are built from form layouts with a
 * recording event sink, driven with real window messages, and checked both through the forms
 * control interface and through native queries. Text passes between the program's Windows-1252
 * strings and the wide Win32 API, and key, click and close messages reach the sink as events.
 * Several tests show that control state changes at once in the forms objects, while the native
 * controls catch up only when pending messages are handled or paints are flushed, and Flush::All
 * pushes the exact values. The fixture owns the toolkit, the sink and the current window, and make
 * replaces that window each time it is called.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "forms/Layouts.h"
#include "ui/win32/Win32Api.h"
#include "ui/win32/Win32Toolkit.h"
#include "ui/win32/Win32Window.h"

namespace korvalen::ui::win32 {
namespace {

// Records what the window reports, as "Event:control[:code]".
struct RecordingSink : forms::EventSink {
    // Events in arrival order, each as "Event:control[:code]".
    std::vector<std::string> events;
    // Returned from KeyPress; true means the form takes the key, and the box then never receives
    // the character.
    bool takeKeys = false;

    void Click(std::string_view control) override { events.emplace_back("Click:" + std::string(control)); }
    bool KeyPress(std::string_view control, int keyAscii) override {
        events.emplace_back("KeyPress:" + std::string(control) + ":" + std::to_string(keyAscii));
        return takeKeys;
    }
    void KeyUp(std::string_view control) override { events.emplace_back("KeyUp:" + std::string(control)); }
    // Change events are not recorded, so tests see only clicks, keys, key releases and unloads.
    void Change(std::string_view /*control*/) override {}
    void Unload() override { events.emplace_back("Unload"); }
};

class Win32ToolkitTest : public ::testing::Test {
protected:
    Win32Window& make(const forms::FormLayout& layout) {
        // Assigning to window_ destroys any window made earlier, so control() always searches the
        // newest one.
        window_ = std::unique_ptr<forms::Window>(toolkit_.createWindow(layout, sink_));
        return static_cast<Win32Window&>(*window_);
    }
    // Marks the test failed without stopping it when no control has the name, and returns null in
    // that case.
    HWND control(const char* name) {
        HWND found = static_cast<Win32Window&>(*window_).find(name);
        EXPECT_NE(found, nullptr) << name;
        return found;
    }
    // Reads at most 255 characters plus the terminator; longer text is cut.
    static std::wstring textOf(HWND w) {
        wchar_t buffer[256] = {};
        ::GetWindowTextW(w, buffer, 256);
        return buffer;
    }
    // What the windows report while handling the messages waiting now.
    void pump() { toolkit_.handlePending(); }
    // Maps the window's screen rectangle into its parent's client coordinates, treating the RECT
    // as two POINTs.
    static RECT placeIn(HWND w) {
        RECT r{};
        ::GetWindowRect(w, &r);
        ::MapWindowPoints(HWND_DESKTOP, ::GetParent(w), reinterpret_cast<POINT*>(&r), 2);
        return r;
    }

    Win32Toolkit toolkit_;
    RecordingSink sink_;
    std::unique_ptr<forms::Window> window_;
};

TEST_F(Win32ToolkitTest, TypedCharactersReachTheFormAsWindows1252Codes) {
    struct Case {
        std::vector<wchar_t> units;
        int code;
    };
    // Each expected code is the Windows-1252 byte of the character, or ? when the code page lacks
    // it.
    const std::vector<Case> cases = {
        {{L'a'}, 97},
        {{L'\r'}, 13},
        {{L'\b'}, 8},
        {{0x1B}, 27},
        {{0x01}, 1},       // Ctrl+A
        {{0x20AC}, 0x80},  // the euro sign
        {{0x00E9}, 0xE9},
        {{0x0416}, '?'},          // outside the code page
        {{0xD83D, 0xDE00}, '?'},  // one character, two halves
    };
    make(forms::pwMainLayout());
    HWND text1 = control("Text1");
    for (const Case& c : cases) {
        sink_.events.clear();
        // Sends every UTF-16 unit of the case in turn; a surrogate pair must still produce one
        // KeyPress.
        for (wchar_t unit : c.units) ::SendMessageW(text1, WM_CHAR, unit, 0);
        EXPECT_EQ(sink_.events, std::vector<std::string>{"KeyPress:Text1:" + std::to_string(c.code)});
    }
}

TEST_F(Win32ToolkitTest, AKeyTheFormTakesNeverReachesTheBox) {
    make(forms::pwMainLayout());
    HWND text1 = control("Text1");
    sink_.takeKeys = true;
    ::SendMessageW(text1, WM_CHAR, L'x', 0);
    // The form took the key, so the edit box received nothing.
    EXPECT_EQ(textOf(text1), L"");
    sink_.takeKeys = false;
    ::SendMessageW(text1, WM_CHAR, L'y', 0);
    EXPECT_EQ(textOf(text1), L"y");
    ::SendMessageW(text1, WM_KEYUP, L'Y', 0);
    EXPECT_EQ(sink_.events.back(), "KeyUp:Text1");
}

TEST_F(Win32ToolkitTest, TextConvertsAtTheEdge) {
    auto& window = make(forms::mForm1Layout());
    auto& box = window.control<forms::TextBox>("txtTitle");
    // In Windows-1252, E9 and 80 are é and the euro sign, so the native text holds their UTF-16
    // forms.
    box.setText("caf\xe9 \x80");
    EXPECT_EQ(textOf(control("txtTitle")), L"caf\u00e9 \u20ac");
    EXPECT_EQ(box.text(), "caf\xe9 \x80");
    EXPECT_TRUE(box.textIsWindows1252());
    ::SetWindowTextW(control("txtTitle"), L"abc\u0416");
    EXPECT_EQ(box.text(), "abc?");
    EXPECT_FALSE(box.textIsWindows1252());

    auto& form = window.form();
    // Captions convert the same way; the backslashes pass through as they are.
    form.setCaption("Scanning C:\\WINDOWS\\SYSTEM\\caf\xe9.dll");
    EXPECT_EQ(form.caption(), "Scanning C:\\WINDOWS\\SYSTEM\\caf\xe9.dll");
}

TEST_F(Win32ToolkitTest, ListLinesReadBackAsAdded) {
    auto& window = make(forms::mForm1Layout());
    auto& list = window.control<forms::ListBox>("List2");
    std::vector<std::string> lines = {"", "  ", "a&b (C:\\x.exe /q)", "tab\there"};
    // Puts each of the 255 nonzero byte values at the start of a line, so every byte must survive
    // the trip through the native list.
    for (int c = 1; c < 256; ++c) lines.push_back(std::string(1, static_cast<char>(c)) + "line");
    for (const auto& line : lines) list.addItem(line);
    ASSERT_EQ(list.listCount(), static_cast<int>(lines.size()));
    for (std::size_t i = 0; i < lines.size(); ++i) EXPECT_EQ(list.list(static_cast<int>(i)), lines[i]) << i;
    // Indexes past either end give an empty string, and no line is selected by adding lines.
    EXPECT_EQ(list.list(-1), "");
    EXPECT_EQ(list.list(static_cast<int>(lines.size())), "");
    EXPECT_EQ(list.listIndex(), -1);
    list.clear();
    EXPECT_EQ(list.listCount(), 0);
}

// A scan changes its progress and its list for every file: the controls report the new state at
// once, the screen takes it at the next look at the messages, and a list hidden meanwhile stays so.
TEST_F(Win32ToolkitTest, ProgressAndLinesAreTheControlsAtOnceAndReachTheScreenAtTheNextLook) {
    auto& window = make(forms::mForm1Layout());
    auto& bar = window.control<forms::ProgressBar>("pb1");
    auto& list = window.control<forms::ListBox>("List1");
    HWND pb1 = control("pb1");
    HWND list1 = control("List1");
    // Reads the list's own WS_VISIBLE bit, whether or not its page is showing; visible() is only
    // compared with its starting value.
    const auto ownStyleShown = [list1] { return (::GetWindowLongPtrW(list1, GWL_STYLE) & WS_VISIBLE) != 0; };
    const bool listShown = list.visible();
    ASSERT_TRUE(ownStyleShown());

    bar.setMax(10);
    for (int file = 1; file <= 7; ++file) {
        bar.setValue(file);
        list.addItem("FILE" + std::to_string(file) + ".DLL -> Saved");
    }
    EXPECT_EQ(bar.value(), 7);
    EXPECT_EQ(list.listCount(), 7);
    EXPECT_EQ(list.list(6), "FILE7.DLL -> Saved");
    EXPECT_EQ(list.visible(), listShown);
    // The native bar still shows 0: the seven values wait for the next pump.
    EXPECT_EQ(::SendMessageW(pb1, PBM_GETPOS, 0, 0), 0);
    pump();
    EXPECT_EQ(::SendMessageW(pb1, PBM_GETPOS, 0, 0), 7);
    EXPECT_TRUE(ownStyleShown());

    list.addItem("late");
    // Hidden before the pending update is handled; after the pump it must stay hidden and not be
    // shown again by the queued work.
    list.setVisible(false);
    pump();
    EXPECT_FALSE(list.visible());
    EXPECT_FALSE(ownStyleShown());
    EXPECT_EQ(list.listCount(), 8);
    list.setVisible(true);
    // Shown again and emptied before the pump; both changes take effect.
    list.clear();
    pump();
    EXPECT_TRUE(ownStyleShown());
    EXPECT_EQ(list.listCount(), 0);
}

TEST_F(Win32ToolkitTest, TheNativeBarTakesAValueWhenItsFilledPartMovesAndTheLastBeforeTheProgramWaits) {
    auto& window = make(forms::mForm1Layout());
    // Shows the page holding the bar and the window, then handles pending messages so the bar has
    // its final size before it is measured.
    window.control<forms::Frame>("intF").setVisible(true);
    window.show();
    pump();
    auto& bar = window.control<forms::ProgressBar>("pb1");
    HWND pb1 = control("pb1");
    RECT area{};
    ::GetClientRect(pb1, &area);
    const int width = area.right - area.left;
    ASSERT_GT(width, 10);
    // A thousand values to a pixel of the bar's width.
    const int pixel = 1000;
    bar.setMax(width * pixel);
    const int half = width / 2 * pixel;
    struct Case {
        int value;
        Flush flush;
        int native;  // the native bar's position after the flush
    };
    // At a Frame flush, a value whose fill ends in the pixel already drawn is not sent: 1 and 400
    // leave 0, and half + 300 and half + 400 leave half, while half + 1000 moves a pixel and is
    // sent. Flush::All sends the exact value, as the two cases with All show, the last of them at
    // the bar's end.
    const std::vector<Case> cases = {
        {1, Flush::Frame, 0},
        {pixel * 4 / 10, Flush::Frame, 0},
        {half, Flush::Frame, half},
        {half + pixel * 3 / 10, Flush::Frame, half},
        {half + pixel * 4 / 10, Flush::Frame, half},
        {half + pixel, Flush::Frame, half + pixel},
        {half + pixel + 1, Flush::All, half + pixel + 1},
        {width * pixel - 1, Flush::Frame, width * pixel - 1},
        {width * pixel, Flush::Frame, width * pixel - 1},
        {width * pixel, Flush::All, width * pixel},
    };
    for (const Case& c : cases) {
        bar.setValue(c.value);
        EXPECT_EQ(bar.value(), c.value);
        if (c.flush == Flush::Frame) {
            pump();
        } else {
            toolkit_.paints().flush(Flush::All);  // as before the program waits
        }
        EXPECT_EQ(::SendMessageW(pb1, PBM_GETPOS, 0, 0), c.native) << c.value;
        // The forms value is never rounded to what the native bar holds.
        EXPECT_EQ(bar.value(), c.value);
    }
}

TEST_F(Win32ToolkitTest, ALabelsCaptionIsItsAtOnceAndItsPlaceIsDrawnAtTheNextLook) {
    auto& window = make(forms::mForm1Layout());
    window.control<forms::Frame>("intF").setVisible(true);
    window.show();
    pump();
    HWND frame = control("intF");
    auto& label = window.control<forms::Label>("Label4");
    // True when no part of the frame is waiting to be repainted.
    const auto nothingToDraw = [frame] { return ::GetUpdateRect(frame, nullptr, FALSE) == FALSE; };
    ASSERT_TRUE(nothingToDraw());

    // Five captions in a row; only the last is kept, and none of them paints anything yet.
    for (int file = 0; file < 5; ++file) label.setCaption("BENCH0000" + std::to_string(file) + ".DLL");
    EXPECT_EQ(label.caption(), "BENCH00004.DLL");
    EXPECT_TRUE(nothingToDraw());  // before the look
    toolkit_.paints().flush(Flush::Frame);
    // The label's rectangle in twips, left 120, top 2880, width 4815, height 255, converted to
    // pixels; the flush must mark exactly this area of the frame.
    const RECT place{toolkit_.pixels(120), toolkit_.pixels(2880), toolkit_.pixels(120 + 4815),
                     toolkit_.pixels(2880 + 255)};
    RECT marked{};
    ::GetUpdateRect(frame, &marked, FALSE);
    EXPECT_EQ(::EqualRect(&marked, &place), TRUE);  // the label's place only
    // Handling the messages paints the marked area and clears it.
    pump();
    EXPECT_TRUE(nothingToDraw());
}

TEST_F(Win32ToolkitTest, LinesBelowTheVisibleOnesReachTheNativeListWhenAskedForOrBeforeTheProgramWaits) {
    auto& window = make(forms::mForm1Layout());
    auto& list = window.control<forms::ListBox>("List1");
    HWND list1 = control("List1");
    window.control<forms::Frame>("intF").setVisible(true);  // the integrity page shown
    ASSERT_TRUE(list.visible());
    // What the native list holds, asked past anything that watches its messages.
    const auto nativeClass = reinterpret_cast<WNDPROC>(::GetClassLongPtrW(list1, GCLP_WNDPROC));
    const auto nativeLines = [&] { return ::CallWindowProcW(nativeClass, list1, LB_GETCOUNT, 0, 0); };
    const auto scrollRange = [list1] {
        SCROLLINFO info{};
        info.cbSize = sizeof info;
        info.fMask = SIF_RANGE;
        ::GetScrollInfo(list1, SB_VERT, &info);
        // nMax is the last index of the range, so 1001 lines give 1000.
        return info.nMax;
    };

    // Enough lines that the scroll bar's thumb is as small as it gets.
    for (int file = 0; file < 1000; ++file) list.addItem("FILE" + std::to_string(file) + ".DLL -> Saved");
    EXPECT_EQ(list.listCount(), 1000);
    EXPECT_EQ(list.list(999), "FILE999.DLL -> Saved");
    // Adding lines changes only the forms list; the native list stays empty until messages are
    // handled.
    EXPECT_EQ(nativeLines(), 0);
    pump();  // the first of them are visible
    EXPECT_EQ(nativeLines(), 1000);

    list.addItem("LATE1.DLL -> Saved");
    pump();
    EXPECT_EQ(list.listCount(), 1001);
    EXPECT_EQ(list.list(1000), "LATE1.DLL -> Saved");
    EXPECT_EQ(nativeLines(), 1000);  // below the visible ones, the thumb unchanged: nothing to draw
    EXPECT_EQ(scrollRange(), 1000);  // yet the scroll bar reaches it
    EXPECT_EQ(::SendMessageW(list1, LB_GETCOUNT, 0, 0), 1001);  // anyone asking the list gets every line
    EXPECT_EQ(nativeLines(), 1001);

    list.addItem("LATE2.DLL -> Saved");
    pump();
    EXPECT_EQ(nativeLines(), 1001);
    toolkit_.paints().flush(Flush::All);  // as before the program waits
    EXPECT_EQ(nativeLines(), 1002);

    list.addItem("LATE3.DLL -> Saved");
    // Client point (3, 2) lies on the first line, which the click selects.
    const LPARAM onFirstLine = MAKELPARAM(3, 2);
    ::PostMessageW(list1, WM_LBUTTONDOWN, MK_LBUTTON, onFirstLine);
    ::PostMessageW(list1, WM_LBUTTONUP, 0, onFirstLine);
    pump();  // the user touching the list
    EXPECT_EQ(nativeLines(), 1003);
    EXPECT_EQ(list.listIndex(), 0);
}

TEST_F(Win32ToolkitTest, LinesThatMoveTheThumbAfterTheUserScrolledReachTheNativeListAtTheNextLook) {
    auto& window = make(forms::mForm1Layout());
    auto& list = window.control<forms::ListBox>("List1");
    HWND list1 = control("List1");
    window.control<forms::Frame>("intF").setVisible(true);
    const auto nativeClass = reinterpret_cast<WNDPROC>(::GetClassLongPtrW(list1, GCLP_WNDPROC));
    const auto nativeLines = [&] { return ::CallWindowProcW(nativeClass, list1, LB_GETCOUNT, 0, 0); };

    for (int file = 0; file < 1000; ++file) list.addItem("FILE" + std::to_string(file) + ".DLL -> Saved");
    pump();
    // Lines below the visible ones, which leave the thumb at the top and at its smallest.
    for (int late = 1; late <= 3; ++late) {
        list.addItem("LATE" + std::to_string(late) + ".DLL -> Saved");
        pump();
    }
    ASSERT_EQ(nativeLines(), 1000);

    ::SendMessageW(list1, WM_VSCROLL, SB_BOTTOM, 0);  // the user: every line first, then the end
    // Scrolling to the bottom needs every line, so the three pending lines reach the native list
    // at once.
    ASSERT_EQ(nativeLines(), 1003);
    // As many again below: the thumb, at the end, moves up to the middle.
    for (int file = 0; file < 1003; ++file) list.addItem("MORE" + std::to_string(file) + ".DLL -> Saved");
    pump();
    // The thumb moved, so the next look sends all the new lines: 1003 + 1003 = 2006.
    EXPECT_EQ(nativeLines(), 2006);
}

TEST_F(Win32ToolkitTest, AtEachLookTheListsThumbIsThatOfAListHoldingEveryLine) {
    auto& window = make(forms::mForm1Layout());
    auto& list = window.control<forms::ListBox>("List1");
    HWND list1 = control("List1");
    window.control<forms::Frame>("intF").setVisible(true);
    // The same form once more, whose list is asked for its lines, so given every one, at each step.
    auto other = toolkit_.createWindow(forms::mForm1Layout(), sink_);
    auto& everyLine = other->control<forms::ListBox>("List1");
    HWND reference = static_cast<Win32Window&>(*other).find("List1");
    other->control<forms::Frame>("intF").setVisible(true);
    const auto thumb = [](HWND w) {
        SCROLLBARINFO look{};
        look.cbSize = sizeof look;
        ::GetScrollBarInfo(w, OBJID_VSCROLL, &look);
        return std::make_pair(look.xyThumbTop, look.xyThumbBottom);
    };

    // From an empty list, through the first line below the visible ones and thumbs that shrink by
    // less than a pixel a line, to the smallest thumb.
    for (int line = 0; line < 400; ++line) {
        const std::string text = "FILE" + std::to_string(line) + ".DLL -> Saved";
        list.addItem(text);
        everyLine.addItem(text);
        // Asking the reference list through SendMessageW brings every line into its native list,
        // as the previous test showed.
        ASSERT_EQ(::SendMessageW(reference, LB_GETCOUNT, 0, 0), line + 1);
        pump();
        // After each pump both scroll bars must draw the thumb at the same pixels, so the lines
        // held back never change what the user sees.
        ASSERT_EQ(thumb(list1), thumb(reference)) << line + 1 << " lines";
    }
}

TEST_F(Win32ToolkitTest, AListReportsALineTheUserChoseButNotOneTheProgramChose) {
    auto& window = make(forms::mForm1Layout());
    auto& list = window.control<forms::ListBox>("List2");
    for (const char* line : {"first", "second", "third"}) list.addItem(line);
    HWND list2 = control("List2");
    ::SendMessageW(list2, LB_SETCURSEL, 2, 0);
    EXPECT_EQ(list.listIndex(), 2);
    EXPECT_TRUE(sink_.events.empty());

    RECT line{};
    ::SendMessageW(list2, LB_GETITEMRECT, 1, reinterpret_cast<LPARAM>(&line));
    const LPARAM at = MAKELPARAM(line.left + 3, line.top + 2);
    ::SendMessageW(list2, WM_LBUTTONDOWN, MK_LBUTTON, at);
    ::SendMessageW(list2, WM_LBUTTONUP, 0, at);
    pump();
    EXPECT_EQ(list.listIndex(), 1);
    // The user's click is reported once, and listIndex follows it.
    EXPECT_EQ(sink_.events, std::vector<std::string>{"Click:List2"});
}

TEST_F(Win32ToolkitTest, ButtonsAndThePictureReportClicks) {
    make(forms::mForm1Layout());
    ::SendMessageW(control("cmdRefresh"), BM_CLICK, 0, 0);
    HWND picture = control("Picture1");
    ::SendMessageW(picture, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(10, 10));
    ::SendMessageW(picture, WM_LBUTTONUP, 0, MAKELPARAM(10, 10));
    // A press on the picture that is let go outside it is no click.
    ::SendMessageW(picture, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(10, 10));
    ::SendMessageW(picture, WM_LBUTTONUP, 0, MAKELPARAM(-5, 10));
    EXPECT_EQ(sink_.events, (std::vector<std::string>{"Click:cmdRefresh", "Click:Picture1"}));
}

TEST_F(Win32ToolkitTest, AMouseClickOnATabReportsOneClickAndTheTabsCaption) {
    auto& window = make(forms::mForm1Layout());
    window.show();
    pump();
    HWND strip = control("TabStrip1");
    auto clickTab = [&](int index) {
        RECT tab{};
        ::SendMessageW(strip, TCM_GETITEMRECT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&tab));
        POINT centre{(tab.left + tab.right) / 2, (tab.top + tab.bottom) / 2};
        ::ClientToScreen(strip, &centre);
        ::SetCursorPos(centre.x, centre.y);
        // The click goes through the system input queue at the tab's centre on screen, so it
        // arrives as real mouse messages.
        INPUT press[2] = {};
        press[0].type = press[1].type = INPUT_MOUSE;
        press[0].mi.dwFlags = MOUSEEVENTF_LEFTDOWN;
        press[1].mi.dwFlags = MOUSEEVENTF_LEFTUP;
        ::SendInput(2, press, sizeof(INPUT));
        // About half a second of waiting and handling gives the queued input time to arrive; the
        // number of rounds is a fixed allowance.
        for (int i = 0; i < 50; ++i) {
            ::Sleep(10);
            pump();
        }
    };
    clickTab(2);
    EXPECT_EQ(sink_.events, std::vector<std::string>{"Click:TabStrip1"});
    // Index 2 is the tab captioned AppWatch.
    EXPECT_EQ(window.control<forms::TabStrip>("TabStrip1").selectedCaption(), "AppWatch");
    // A click on the tab already chosen runs the handler too.
    clickTab(2);
    EXPECT_EQ(sink_.events, (std::vector<std::string>{"Click:TabStrip1", "Click:TabStrip1"}));
}

TEST_F(Win32ToolkitTest, TabMovesTheFocusInTheLayoutsOrderPastHiddenControls) {
    auto& window = make(forms::mForm1Layout());
    window.show();
    pump();
    auto tab = [&] {
        // A Tab key-down aimed at whatever has the focus, passed through preTranslate as a message
        // loop would pass it; true means the window handled it.
        MSG key{::GetFocus(), WM_KEYDOWN, VK_TAB, 0, 0, {}};
        EXPECT_TRUE(window.preTranslate(key));
        return ::GetFocus();
    };
    ::SetFocus(control("TabStrip1"));
    // Only the Main page shows, and nothing on it takes the focus.
    EXPECT_EQ(tab(), control("TabStrip1"));
    // Switches pages, hiding mainF and showing setF, so the controls of setF join the order.
    window.control<forms::Frame>("mainF").setVisible(false);
    window.control<forms::Frame>("setF").setVisible(true);
    const std::vector<const char*> order = {"Text1", "Text2", "Text3", "Command2", "TabStrip1"};
    // After Command2 the focus wraps back to the tab strip.
    for (const char* name : order) EXPECT_EQ(tab(), control(name)) << name;
    // Keys of other windows are not this window's.
    MSG elsewhere{::GetDesktopWindow(), WM_KEYDOWN, VK_TAB, 0, 0, {}};
    EXPECT_FALSE(window.preTranslate(elsewhere));
}

TEST_F(Win32ToolkitTest, ControlsSitWhereTheLayoutPutsThemAndLabelsLieBeneath) {
    make(forms::pwMainLayout());
    RECT client{};
    ::GetClientRect(static_cast<Win32Window&>(*window_).handle(), &client);
    // pixels(1440) is the pixel count of one inch, since an inch is 1440 twips.
    const int dpi = toolkit_.pixels(1440);
    // The client area is 3915 by 1320 twips, converted with MulDiv's rounding.
    EXPECT_EQ(client.right, ::MulDiv(3915, dpi, 1440));
    EXPECT_EQ(client.bottom, ::MulDiv(1320, dpi, 1440));
    const RECT enter = placeIn(control("Command1"));
    EXPECT_EQ(enter.left, toolkit_.pixels(3240));
    EXPECT_EQ(enter.top, toolkit_.pixels(960));
    EXPECT_EQ(enter.right - enter.left, toolkit_.pixels(735));

    make(forms::mForm1Layout());
    // Within a page the layout's stacking, topmost first; its labels are drawn on the page itself.
    std::vector<HWND> stacked;
    // Walks the children of appF in z-order from the top; labels are drawn on the page rather than
    // being windows, so only these five controls appear.
    for (HWND w = ::GetWindow(control("appF"), GW_CHILD); w != nullptr; w = ::GetWindow(w, GW_HWNDNEXT)) {
        stacked.push_back(w);
    }
    EXPECT_EQ(stacked, (std::vector<HWND>{control("lstOpenWindows"), control("Command4"), control("cmdActivate"),
                                          control("cmdRefresh"), control("txtTitle")}));
}

// The form's client area as it draws itself, labels included.
std::vector<COLORREF> drawn(HWND form, int width, int height) {
    // Renders the client area, background included, into a memory bitmap of the given size and
    // reads it pixel by pixel, row by row; every GDI object it creates is released before
    // returning.
    HDC screen = ::GetDC(nullptr);
    HDC dc = ::CreateCompatibleDC(screen);
    HBITMAP bitmap = ::CreateCompatibleBitmap(screen, width, height);
    HGDIOBJ old = ::SelectObject(dc, bitmap);
    ::SendMessageW(form, WM_PRINTCLIENT, reinterpret_cast<WPARAM>(dc), PRF_CLIENT | PRF_ERASEBKGND);
    std::vector<COLORREF> pixels;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) pixels.push_back(::GetPixel(dc, x, y));
    }
    ::SelectObject(dc, old);
    ::DeleteObject(bitmap);
    ::DeleteDC(dc);
    ::ReleaseDC(nullptr, screen);
    return pixels;
}

TEST_F(Win32ToolkitTest, ColoursComeFromTheLayout) {
    auto& window = make(forms::pwMainLayout());
    HDC dc = ::GetDC(window.handle());
    // Asks the form for an edit control's colours as the edit would when painting; the form sets
    // them on dc and returns a brush.
    const auto brush = ::SendMessageW(window.handle(), WM_CTLCOLOREDIT, reinterpret_cast<WPARAM>(dc),
                                      reinterpret_cast<LPARAM>(control("Text1")));
    EXPECT_NE(brush, 0);
    EXPECT_EQ(::GetTextColor(dc), RGB(0, 0xC0, 0));
    EXPECT_EQ(::GetBkColor(dc), RGB(0, 0, 0));
    ::ReleaseDC(window.handle(), dc);

    // The gate is black, its prompt green; the stars appear in red as they are typed.
    auto count = [](const std::vector<COLORREF>& pixels, COLORREF colour) {
        return std::count(pixels.begin(), pixels.end(), colour);
    };
    const int width = toolkit_.pixels(3915);
    const int height = toolkit_.pixels(1320);
    const auto before = drawn(window.handle(), width, height);
    // More than half the area is black, over 50 pixels are green for the prompt, and none is red
    // before anything is typed.
    EXPECT_GT(count(before, RGB(0, 0, 0)), width * height / 2);
    EXPECT_GT(count(before, RGB(0, 0xC0, 0)), 50);
    EXPECT_EQ(count(before, RGB(0xFF, 0, 0)), 0);
    // Four stars in Label2 draw in red.
    window.control<forms::Label>("Label2").setCaption("****");
    EXPECT_GT(count(drawn(window.handle(), width, height), RGB(0xFF, 0, 0)), 20);
    window.control<forms::Label>("Label1").setVisible(false);
    // No green is left once Label1 is hidden, so Label1 alone drew every green pixel.
    EXPECT_EQ(count(drawn(window.handle(), width, height), RGB(0, 0xC0, 0)), 0);
}

TEST_F(Win32ToolkitTest, ClosingTheLastWindowUnloadsTheFormAndEndsTheMessageLoop) {
    auto& window = make(forms::pwMainLayout());
    window.show();
    pump();
    ::SendMessageW(window.handle(), WM_CLOSE, 0, 0);
    EXPECT_EQ(sink_.events, std::vector<std::string>{"Unload"});
    EXPECT_FALSE(window.form().visible());
    // With its last window gone, run returns 0 rather than waiting for more messages.
    EXPECT_EQ(toolkit_.run(), 0);
}

}  // namespace
}  // namespace korvalen::ui::win32
