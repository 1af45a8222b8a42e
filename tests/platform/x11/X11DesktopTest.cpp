/*
 * Tests `X11Desktop`, which answers Win32-style window calls from an X server. These cover walking
 * the top-level windows, titles converted to Windows-1252, class names, process ids,
 * `FindWindowA`, `BringWindowToTop` and `SendMessageA` with `WM_CLOSE`. Each test builds real
 * windows through `xtest::XClient`, on a connection separate from the desktop's, and sometimes
 * runs helper clients or a fake window manager in their own threads. It then compares the
 * desktop's answers with what the server reports. Because a window that has gone must yield empty
 * results rather than errors, several tests destroy windows partway through and query them again.
 */
#include "platform/x11/X11Desktop.h"

#include <gmock/gmock.h>
#include <fcntl.h>
#include <gtest/gtest.h>

#include <functional>
#include <csignal>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstdlib>
#include <stdexcept>
#include <thread>
#include <string>
#include <vector>

#include "platform/x11/XTestWindows.h"

namespace korvalen::platform::x11 {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using xtest::WindowProps;

class X11DesktopTest : public ::testing::Test {
protected:
    // The buffer is filled with 'x' so that a missing terminator would show up. The check requires
    // the returned count to equal the length up to the first NUL, and `max(maxCount, 1)` keeps the
    // buffer non-empty when `maxCount` is 0.
    std::string text(HWND w, int maxCount = 255) {
        std::vector<char> buffer(static_cast<std::size_t>(std::max(maxCount, 1)), 'x');
        const int n = desktop.GetWindowTextA(w, buffer.data(), maxCount);
        EXPECT_EQ(static_cast<std::size_t>(n), std::string(buffer.data()).size());
        return buffer.data();
    }
    std::string className(HWND w) {
        std::array<char, 255> buffer{};
        desktop.GetClassNameA(w, buffer.data(), 255);
        return buffer.data();
    }
    // This walks the windows the way Win32 callers do: `GW_CHILD` of the desktop window first,
    // then `GW_HWNDNEXT` until 0.
    std::vector<HWND> walk() {
        std::vector<HWND> order;
        for (HWND w = desktop.GetWindow(desktop.GetDesktopWindow(), GW_CHILD); w != 0;
             w = desktop.GetWindow(w, GW_HWNDNEXT)) {
            order.push_back(w);
        }
        return order;
    }
    std::vector<HWND> serverOrder() {
        std::vector<HWND> order;
        // `topLevels` already reverses `XQueryTree`'s bottom-first list, so this is the server's
        // stacking order with the topmost window first.
        for (Window w : x.topLevels()) order.push_back(static_cast<HWND>(w));
        return order;
    }

    // `x` is declared before `desktop`, so its constructor, and with it `ensureThreads`, runs
    // before the desktop is constructed.
    xtest::XClient x;
    X11Desktop desktop;
};

TEST(X11DesktopNoDisplay, IsAnEmptyDesktopThatFailsSoftly) {
    const char* saved = std::getenv("DISPLAY");
    const std::string display = saved ? saved : "";
    // `DISPLAY` is unset only while `fromEnvironment` is constructed and is then restored, so the
    // other tests keep their server.
    unsetenv("DISPLAY");
    X11Desktop fromEnvironment;
    if (saved) setenv("DISPLAY", display.c_str(), 1);
    // ":9999" names a display that the test expects to be unreachable, which gives a second way of
    // having no connection.
    X11Desktop unreachable(":9999");

    for (X11Desktop* d : {&fromEnvironment, &unreachable}) {
        EXPECT_FALSE(d->connected());
        EXPECT_EQ(d->GetWindow(d->GetDesktopWindow(), GW_CHILD), 0u);
        // The buffer starts as 'x', so the check that follows shows the call writes a terminating
        // NUL even when it fails.
        std::array<char, 8> buffer{'x', 'x'};
        EXPECT_EQ(d->GetWindowTextA(42, buffer.data(), 8), 0);
        EXPECT_EQ(buffer[0], '\0');
        EXPECT_EQ(d->GetClassNameA(42, buffer.data(), 8), 0);
        EXPECT_EQ(d->FindWindowA(nullptr, nullptr), 0u);
        // `pid` starts at 7 to show that a failed call overwrites the output with 0 rather than
        // leaving it unchanged.
        std::uint32_t pid = 7;
        EXPECT_EQ(d->GetWindowThreadProcessId(42, &pid), 0u);
        EXPECT_EQ(pid, 0u);
        EXPECT_FALSE(d->BringWindowToTop(42));
        EXPECT_EQ(d->SendMessageA(42, WM_CLOSE, 0, 0), 0);
    }
}

TEST_F(X11DesktopTest, WalksTopLevelWindowsTopmostFirstHiddenOnesIncluded) {
    ASSERT_TRUE(desktop.connected());
    const Window a = x.titled("bottom");
    const Window hidden = x.titled("hidden", false);
    const Window c = x.titled("top");
    // Before this raise the stack is top, hidden, bottom; afterwards it is a, c, hidden. The
    // unmapped window is still listed.
    XRaiseWindow(x.display, a);  // a becomes the topmost
    XSync(x.display, False);

    const auto order = walk();
    EXPECT_EQ(order, serverOrder());
    EXPECT_THAT(order, ElementsAre(a, c, hidden));
    EXPECT_EQ(desktop.GetDesktopWindow(), x.root());
    for (Window w : {a, hidden, c}) x.destroy(w);
}

struct TitleCase {
    const char* name;
    WindowProps props;
    std::string expected;  // Windows-1252
};

TEST_F(X11DesktopTest, ReadsTitlesAsWindows1252) {
    auto props = [](std::optional<std::string> wmName, std::optional<std::string> netWmName) {
        WindowProps s;
        s.wmName = std::move(wmName);
        s.netWmName = std::move(netWmName);
        return s;
    };
    const std::vector<TitleCase> cases = {
        {"plain WM_NAME", props("Notepad", std::nullopt), "Notepad"},
        {"single blank", props(" ", std::nullopt), " "},
        {"untitled", props(std::nullopt, std::nullopt), ""},
        {"Latin-1 WM_NAME", props("caf\xE9", std::nullopt), "caf\xE9"},
        {"_NET_WM_NAME preferred", props("old name", "new name"), "new name"},
        {"UTF-8 held by Windows-1252",
         props(std::nullopt,
               "Gr\xC3\xBC\xC3\x9F"
               "e \xE2\x82\xAC"),
         "Gr\xFC\xDF"
         "e \x80"},
        {"UTF-8 beyond Windows-1252", props(std::nullopt, "\xE6\x97\xA5\xE6\x9C\xAC x"), "?? x"},
        {"text after a NUL", props(std::string("abc\0def", 7), std::nullopt), "abc"},
    };
    for (const auto& c : cases) {
        const Window w = x.make(c.props);
        EXPECT_EQ(text(w), c.expected) << c.name;
        x.destroy(w);
    }
}

TEST_F(X11DesktopTest, ReadsCompoundTextTitles) {
    const Window w = x.make(WindowProps{});
    char* list[] = {
        const_cast<char*>("Stra\xC3\x9F"
                          "e")};
    XTextProperty prop{};
    // This stores the title as COMPOUND_TEXT rather than STRING or UTF8_STRING, so the desktop
    // must decode that encoding too; ß still comes out as 0xDF.
    ASSERT_EQ(Xutf8TextListToTextProperty(x.display, list, 1, XCompoundTextStyle, &prop), Success);
    XSetWMName(x.display, w, &prop);
    XFree(prop.value);
    XSync(x.display, False);
    EXPECT_EQ(text(w),
              "Stra\xDF"
              "e");
    x.destroy(w);
}

TEST_F(X11DesktopTest, TitleBufferHoldsAtMostMaxCountMinusOneCharacters) {
    const std::string longTitle = std::string(150, 'a') + std::string(150, 'b');
    const Window w = x.titled(longTitle);
    // A `maxCount` of 255 holds 254 characters plus the NUL, and a `maxCount` of 1 holds only the
    // NUL. A `maxCount` of 0 returns 0 and leaves the buffer untouched.
    EXPECT_EQ(text(w, 255), longTitle.substr(0, 254));
    EXPECT_EQ(text(w, 1), "");
    std::array<char, 2> untouched{'x', 'y'};
    EXPECT_EQ(desktop.GetWindowTextA(w, untouched.data(), 0), 0);
    EXPECT_EQ(untouched[0], 'x');
    x.destroy(w);
}

// WM_CLASS is stored as "editor\0Editor\0", and the class name is the second part.
// `GetWindowThreadProcessId` returns the pid and also stores it through the pointer.
TEST_F(X11DesktopTest, ClassIsTheClassPartOfWmClassAndPidIsNetWmPid) {
    WindowProps s;
    s.wmName = "with class";
    s.instance = "editor";
    s.wmClass = "Editor";
    s.pid = 4242;
    const Window w = x.make(s);
    const Window bare = x.titled("bare");
    // `titled` always sets a WM_CLASS, so it is deleted here to have a window with no class at
    // all.
    XDeleteProperty(x.display, bare, XA_WM_CLASS);
    XSync(x.display, False);

    EXPECT_EQ(className(w), "Editor");
    std::uint32_t pid = 0;
    EXPECT_EQ(desktop.GetWindowThreadProcessId(w, &pid), 4242u);
    EXPECT_EQ(pid, 4242u);

    std::array<char, 4> small{};
    // With a 4-byte buffer, "Editor" is cut to "Edi" plus NUL, and the call returns the 3
    // characters it copied.
    EXPECT_EQ(desktop.GetClassNameA(w, small.data(), 4), 3);
    EXPECT_STREQ(small.data(), "Edi");

    EXPECT_EQ(className(bare), "");
    // Without _NET_WM_PID, the server names the process that made the window: this one.
    EXPECT_EQ(desktop.GetWindowThreadProcessId(bare, &pid), static_cast<std::uint32_t>(::getpid()));
    EXPECT_EQ(pid, static_cast<std::uint32_t>(::getpid()));
    x.destroy(w);
    x.destroy(bare);
}

TEST_F(X11DesktopTest, FrameOfAReparentingWindowManagerShowsItsClient) {
    // This builds the nesting frame, decoration, client. The client is two levels below the
    // top-level frame and is marked by WM_STATE, and the frame's title, class and pid are taken
    // from that client.
    const Window frame = x.make(WindowProps{});
    WindowProps inFrame;
    inFrame.parent = frame;
    const Window decoration = x.make(inFrame);
    WindowProps client;
    client.netWmName = "Inside a frame";
    client.wmClass = "Framed";
    client.pid = 99;
    client.wmState = true;
    client.parent = decoration;
    x.make(client);

    EXPECT_EQ(text(frame), "Inside a frame");
    EXPECT_EQ(className(frame), "Framed");
    std::uint32_t pid = 0;
    desktop.GetWindowThreadProcessId(frame, &pid);
    EXPECT_EQ(pid, 99u);
    EXPECT_EQ(desktop.FindWindowA("framed", "INSIDE A FRAME"), frame);
    // Destroying the frame also destroys the decoration and client inside it.
    x.destroy(frame);
}

// A real client that sets no _NET_WM_PID, run as a process of its own.
class XLogo {
public:
    // `posix_spawnp` searches PATH for xlogo, and its stderr goes to /dev/null. A spawn failure
    // throws, so the test fails instead of waiting for a window that will never appear.
    explicit XLogo(const std::string& title) {
        const char* argv[] = {"xlogo", "-title", title.c_str(), "-geometry", "80x60+5+5", nullptr};
        posix_spawn_file_actions_t quiet;
        posix_spawn_file_actions_init(&quiet);
        posix_spawn_file_actions_addopen(&quiet, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
        const int rc = posix_spawnp(&pid, "xlogo", &quiet, nullptr, const_cast<char* const*>(argv), environ);
        posix_spawn_file_actions_destroy(&quiet);
        if (rc != 0) throw std::runtime_error("xlogo did not start");
    }
    // The destructor ends the child and reaps it, so no xlogo process outlives the test.
    ~XLogo() {
        ::kill(pid, SIGTERM);
        ::waitpid(pid, nullptr, 0);
    }
    XLogo(const XLogo&) = delete;
    XLogo& operator=(const XLogo&) = delete;
    pid_t pid = 0;
};

TEST_F(X11DesktopTest, ProcessIdWithoutNetWmPidIsTheServersAnswerForTheClientWindow) {
    const std::string title = "Korvalen process probe";
    XLogo logo(title);
    HWND client = 0;
    // xlogo maps its window asynchronously, so the test polls up to 100 times at 50 ms, about 5 s
    // in all.
    for (int k = 0; k < 100 && client == 0; ++k) {
        client = desktop.FindWindowA(nullptr, title.c_str());
        if (client == 0) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ASSERT_NE(client, 0u) << "xlogo's window did not appear";
    Atom type = None;
    int format = 0;
    unsigned long count = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    // This confirms the precondition. When _NET_WM_PID is absent, `XGetWindowProperty` reports the
    // type as None.
    XGetWindowProperty(x.display, client, XInternAtom(x.display, "_NET_WM_PID", False), 0, 1, False, AnyPropertyType,
                       &type, &format, &count, &after, &data);
    if (data != nullptr) XFree(data);
    ASSERT_EQ(type, static_cast<Atom>(None)) << "the probe must come without _NET_WM_PID";

    const auto logoPid = static_cast<std::uint32_t>(logo.pid);
    std::uint32_t pid = 0;
    EXPECT_EQ(desktop.GetWindowThreadProcessId(client, &pid), logoPid);
    EXPECT_EQ(pid, logoPid);

    // Framed as a reparenting window manager does it: the frame is this process's, the answer is
    // still the client's.
    const Window frame = x.make(WindowProps{});
    // The frame belongs to this test's connection and the client is marked with WM_STATE. The pid
    // and title must still come from xlogo's client, not from the frame's owner.
    XReparentWindow(x.display, client, frame, 0, 0);
    const unsigned long state[2] = {NormalState, None};
    const Atom wmState = XInternAtom(x.display, "WM_STATE", False);
    XChangeProperty(x.display, client, wmState, wmState, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(state), 2);
    XSync(x.display, False);
    // A null out pointer is accepted; the pid is then only returned.
    EXPECT_EQ(desktop.GetWindowThreadProcessId(frame, nullptr), logoPid);
    EXPECT_EQ(text(frame), title);
    x.destroy(frame);

    // A window whose client has disconnected: nobody to name, so 0.
    Display* other = XOpenDisplay(nullptr);
    ASSERT_NE(other, nullptr);
    // The window is made on a second connection that is closed before the query, and both the
    // return value and the out parameter must then be 0.
    const Window orphan = xtest::makeWindow(other, WindowProps{});
    XCloseDisplay(other);
    XSync(x.display, False);
    EXPECT_EQ(desktop.GetWindowThreadProcessId(orphan, &pid), 0u);
    EXPECT_EQ(pid, 0u);
}

TEST_F(X11DesktopTest, FindWindowMatchesTitleAndClassWithoutRegardToCase) {
    auto make = [&](const char* title, const char* cls) {
        WindowProps s;
        s.netWmName = title;
        s.wmClass = cls;
        return x.make(s);
    };
    const Window lowerOther = make("twin", "Other");
    const Window twinBottom = make("Twin", "Alpha");
    const Window twinTop = make("Twin", "Alpha");
    // Creation order leaves the stack, from the top, as accented, twinTop, twinBottom, lowerOther.
    // Each lookup therefore returns the topmost window that matches.
    const Window accented = make("\xC3\xA9t\xC3\xA9", "Alpha");  // "été"

    EXPECT_EQ(desktop.FindWindowA(nullptr, "Twin"), twinTop);
    EXPECT_EQ(desktop.FindWindowA(nullptr, "TWIN"), twinTop);
    // "twin" on the bottom window matches "TWIN" without regard to case, and the class narrows the
    // match to that window alone.
    EXPECT_EQ(desktop.FindWindowA("other", "TWIN"), lowerOther);
    EXPECT_EQ(desktop.FindWindowA("ALPHA", nullptr), accented);
    // The Windows-1252 capitals 0xC9 compare equal to the UTF-8 lowercase é in the title.
    EXPECT_EQ(desktop.FindWindowA(nullptr, "\xC9T\xC9"), accented);  // "ÉTÉ" in Windows-1252
    EXPECT_EQ(desktop.FindWindowA("Alpha", "twin "), 0u);
    EXPECT_EQ(desktop.FindWindowA("Beta", "Twin"), 0u);
    // An empty class is not a wildcard: it matches only an empty class, and nothing has one.
    EXPECT_EQ(desktop.FindWindowA("", "Twin"), 0u);
    EXPECT_EQ(desktop.FindWindowA(nullptr, "no such window"), 0u);

    XRaiseWindow(x.display, twinBottom);
    XSync(x.display, False);
    // After the raise, the formerly lower "Twin" is topmost and is the one found.
    EXPECT_EQ(desktop.FindWindowA(nullptr, "twin"), twinBottom);
    for (Window w : {lowerOther, twinBottom, twinTop, accented}) x.destroy(w);
}

TEST_F(X11DesktopTest, BringWindowToTopRaisesIt) {
    const Window a = x.titled("raise a");
    const Window b = x.titled("raise b");
    const Window c = x.titled("raise c");
    // Windows are created on top of each other, so the order is c, b, a.
    ASSERT_EQ(x.topLevels().front(), c);

    EXPECT_TRUE(desktop.BringWindowToTop(a));
    EXPECT_THAT(x.topLevels(), ElementsAre(a, c, b));
    EXPECT_TRUE(desktop.BringWindowToTop(b));
    EXPECT_THAT(x.topLevels(), ElementsAre(b, a, c));

    x.destroy(c);
    // A destroyed window and window 0 both report failure and leave the stacking unchanged.
    EXPECT_FALSE(desktop.BringWindowToTop(c));
    EXPECT_FALSE(desktop.BringWindowToTop(0));
    EXPECT_THAT(x.topLevels(), ElementsAre(b, a));
    x.destroy(a);
    x.destroy(b);
}

TEST_F(X11DesktopTest, BringWindowToTopAsksAWindowManagerToActivateTheClient) {
    const Window before = x.titled("raised without a manager");
    ASSERT_TRUE(desktop.BringWindowToTop(before));

    // The fake manager advertises _NET_ACTIVE_WINDOW. From here on, raising the frame must also
    // send an activation request that names the client found beneath it by WM_STATE.
    xtest::FakeWindowManager wm;
    const Window frame = x.make(WindowProps{});
    WindowProps s;
    s.wmName = "managed";
    s.wmState = true;
    s.parent = frame;
    const Window client = x.make(s);
    XRaiseWindow(x.display, before);
    XSync(x.display, False);

    EXPECT_TRUE(desktop.BringWindowToTop(frame));
    EXPECT_EQ(x.topLevels().front(), frame);
    // The manager handles the request on its own thread, so the test polls for up to 100 times 10
    // ms.
    for (int i = 0; i < 100 && wm.activated().empty(); ++i) usleep(10000);
    EXPECT_THAT(wm.activated(), ElementsAre(client));
    x.destroy(frame);
    x.destroy(before);
}

TEST_F(X11DesktopTest, CloseAsksTheWindowAndWaitsUntilItHasGone) {
    // The client waits 300 ms before destroying its window, so the close has to span that delay.
    xtest::ClosingClient closer("closes when asked", false, 300);
    ASSERT_TRUE(x.exists(closer.top()));

    EXPECT_EQ(desktop.SendMessageA(closer.top(), WM_CLOSE, 0, 0), 0);
    // No waiting here: the request returned only once the window had gone.
    EXPECT_TRUE(closer.closed());
    EXPECT_FALSE(x.exists(closer.top()));
    EXPECT_EQ(desktop.FindWindowA(nullptr, "closes when asked"), 0u);
}

// The event loop a close request serves while it waits; each yield runs the hook (the user).
struct HookedEventLoop : EventLoop {
    std::function<void()> hook;
    int yields = 0;
    void doEvents() override {
        ++yields;
        if (hook) hook();
    }
};

// A window that asks its user before closing is waited for while the user thinks, however long,
// and the request returns once the answer has been carried out.
TEST_F(X11DesktopTest, CloseWaitsWhileTheWindowAsksItsUser) {
    // Both answers are tried. The close wait is 200 ms, and the asker answers pings throughout.
    // The hook answers only after more than 30 yields, and `answered` must be true once
    // `SendMessageA` returns, so the call must wait for the user rather than give up.
    for (const bool close : {true, false}) {
        SCOPED_TRACE(close ? "the user lets it close" : "the user keeps it");
        xtest::AskingClient asker("asks before closing");
        HookedEventLoop events;
        bool answered = false;
        events.hook = [&] {
            // The user answers only after the wait has outlasted the patience given to a silent window.
            if (asker.asking() && events.yields > 30 && !answered) {
                asker.answer(close);
                answered = true;
            }
        };
        desktop.setCloseWaitMs(200);
        desktop.yieldWhileWaiting(events);
        desktop.SendMessageA(asker.client, WM_CLOSE, 0, 0);
        EXPECT_TRUE(answered);
        EXPECT_TRUE(asker.handled());
        EXPECT_EQ(asker.closed(), close);
        EXPECT_EQ(x.exists(asker.client), !close);
        // A window the user kept still exists and belongs to the asker's connection; the test
        // destroys it here.
        if (!close) x.destroy(asker.client);
    }
}

// A window that lists pings but never answers (its program hangs) is given up on; the user
// interface was served meanwhile.
TEST_F(X11DesktopTest, CloseGivesUpOnAWindowThatDoesNotAnswer) {
    // No thread reads this window's events, so although it lists _NET_WM_PING, no ping is ever
    // answered.
    WindowProps props;
    props.wmName = "hung";
    const Window hung = x.make(props);
    Atom protocols[2] = {xtest::atom(x.display, "WM_DELETE_WINDOW"), xtest::atom(x.display, "_NET_WM_PING")};
    XSetWMProtocols(x.display, hung, protocols, 2);
    XSync(x.display, False);
    HookedEventLoop events;
    desktop.setCloseWaitMs(200);
    desktop.yieldWhileWaiting(events);
    desktop.SendMessageA(hung, WM_CLOSE, 0, 0);
    // At least one yield shows the wait served the event loop before giving up. The window is
    // never destroyed for the program.
    EXPECT_GT(events.yields, 0);
    EXPECT_TRUE(x.exists(hung));
    x.destroy(hung);
}

TEST_F(X11DesktopTest, CloseOfAFramedClientWaitsForTheClient) {
    xtest::ClosingClient closer("framed closer", true, 300);
    // The frame shows the client's title only while the WM_STATE client sits inside it.
    ASSERT_EQ(text(closer.frame), "framed closer");

    desktop.SendMessageA(closer.frame, WM_CLOSE, 0, 0);
    EXPECT_TRUE(closer.closed());
    // The frame is left for its window manager to remove; it no longer shows a title.
    EXPECT_EQ(text(closer.frame), "");
}

TEST_F(X11DesktopTest, CloseOfAWindowThatIgnoresTheRequestEndsAndKillsNothing) {
    WindowProps listens;
    listens.wmName = "takes the request, ignores it";
    listens.takesDeleteWindow = true;
    const Window ignoring = x.make(listens);
    const Window deaf = x.titled("does not take the request");

    // No window manager runs here. The window that lists WM_DELETE_WINDOW receives the request,
    // and the deaf one receives nothing.
    desktop.SendMessageA(ignoring, WM_CLOSE, 0, 0);
    desktop.SendMessageA(deaf, WM_CLOSE, 0, 0);
    // Message 15 is not a close request, so it must send nothing.
    desktop.SendMessageA(ignoring, 15, 0, 0);  // not a close request

    // The windows were made on `x`'s connection, so any client message sent to them is queued
    // there; exactly one must have arrived.
    const auto received = x.clientMessages();
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0].window, ignoring);
    EXPECT_EQ(received[0].message_type, xtest::atom(x.display, "WM_PROTOCOLS"));
    EXPECT_EQ(static_cast<Atom>(received[0].data.l[0]), xtest::atom(x.display, "WM_DELETE_WINDOW"));
    EXPECT_TRUE(x.exists(ignoring));
    EXPECT_TRUE(x.exists(deaf));
    x.destroy(ignoring);
    x.destroy(deaf);
}

TEST_F(X11DesktopTest, CloseGoesToTheWindowManagerWhenTheWindowDoesNotTakeIt) {
    // The manager advertises _NET_CLOSE_WINDOW, so a window that does not list WM_DELETE_WINDOW is
    // handed to it. The manager destroys the window, and it must be gone once the call returns.
    xtest::FakeWindowManager wm;
    const Window deaf = x.titled("closed by the manager");
    desktop.SendMessageA(deaf, WM_CLOSE, 0, 0);
    EXPECT_THAT(wm.closeRequests(), ElementsAre(deaf));
    EXPECT_FALSE(x.exists(deaf));
}

// This counts every X error that reaches the process-wide handler.
int countingHandler(Display*, XErrorEvent*);
int handledErrors = 0;
int countingHandler(Display*, XErrorEvent*) {
    ++handledErrors;
    return 0;
}

TEST_F(X11DesktopTest, WindowsThatVanishMidWalkAreSteppedOver) {
    std::vector<Window> made;
    for (int i = 0; i < 6; ++i) made.push_back(x.titled("vanishing " + std::to_string(i)));
    // Topmost first: 5 4 3 2 1 0
    const HWND first = desktop.GetWindow(desktop.GetDesktopWindow(), GW_CHILD);
    ASSERT_EQ(first, made[5]);
    const HWND second = desktop.GetWindow(first, GW_HWNDNEXT);
    ASSERT_EQ(second, made[4]);

    // The current window and the one below it go between two steps.
    x.destroy(made[4]);
    x.destroy(made[3]);
    EXPECT_EQ(text(second), "");
    EXPECT_EQ(className(second), "");
    EXPECT_FALSE(desktop.BringWindowToTop(second));
    EXPECT_EQ(desktop.SendMessageA(second, WM_CLOSE, 0, 0), 0);
    std::vector<HWND> rest;
    // Stepping on from the vanished window resumes below the ones that went, at made[2], so the
    // walk must continue from the order it saw earlier.
    for (HWND w = desktop.GetWindow(second, GW_HWNDNEXT); w != 0; w = desktop.GetWindow(w, GW_HWNDNEXT)) {
        rest.push_back(w);
    }
    EXPECT_THAT(rest, ElementsAre(made[2], made[1], made[0]));
    // An id the walk never returned yields 0 rather than a guess.
    EXPECT_EQ(desktop.GetWindow(0xFFFFFFu, GW_HWNDNEXT), 0u);  // never seen, not there
    for (Window w : {made[0], made[1], made[2], made[5]}) x.destroy(w);
}

TEST_F(X11DesktopTest, ErrorHandlerIsOnlyBorrowedForTheLengthOfACall) {
    handledErrors = 0;
    // The counting handler is installed before the desktop touches a destroyed window, so any
    // error the desktop let through would be counted.
    const XErrorHandler before = XSetErrorHandler(&countingHandler);
    const Window gone = x.titled("gone");
    x.destroy(gone);

    EXPECT_EQ(text(gone), "");
    EXPECT_FALSE(desktop.BringWindowToTop(gone));
    EXPECT_EQ(handledErrors, 0);  // the desktop's own errors stay its own

    XWindowAttributes attributes;
    // The same bad request on the test's own connection must reach the installed handler once.
    // `XSync` forces the error to be delivered.
    XGetWindowAttributes(x.display, gone, &attributes);
    XSync(x.display, False);
    EXPECT_EQ(handledErrors, 1);  // the test's connection still reaches the handler it installed
    // Restoring returns the counting handler, which shows the desktop put back whatever handler
    // was installed when it was called.
    EXPECT_EQ(XSetErrorHandler(before), &countingHandler);
}

TEST_F(X11DesktopTest, ManyWindowsWalkInServerOrder) {
    std::vector<Window> made;
    // `i % 3 != 0` leaves every third window unmapped, 50 of the 150. All 150 windows must be
    // walked, in server order.
    for (int i = 0; i < 150; ++i) made.push_back(x.titled("many " + std::to_string(i), i % 3 != 0));
    EXPECT_EQ(walk(), serverOrder());
    EXPECT_EQ(walk().size(), 150u);
    for (Window w : made) x.destroy(w);
}

}  // namespace
}  // namespace korvalen::platform::x11
