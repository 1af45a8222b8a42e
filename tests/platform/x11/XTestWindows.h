#pragma once

// Real X windows for tests that run under Xvfb: a connection that makes windows with chosen
// properties, a client thread that closes its window when asked, and a minimal EWMH window manager.

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <poll.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace korvalen::xtest {

// Helper clients run in threads with connections of their own. And an X server resets when its last
// client disconnects, refusing connections meanwhile; a connection held for the whole run keeps the
// server from resetting between tests.
inline void ensureThreads() {
    static const bool ready = XInitThreads() != 0;
    static Display* const keepAlive = XOpenDisplay(nullptr);
    (void)ready;
    (void)keepAlive;
}

struct WindowProps {
    std::optional<std::string> wmName;     // WM_NAME as STRING (Latin-1 bytes)
    std::optional<std::string> netWmName;  // _NET_WM_NAME, UTF-8
    std::optional<std::string> wmClass;    // "instance\0class" is built from instance and this
    std::string instance = "korvalen-test";
    std::optional<unsigned long> pid;
    bool mapped = true;
    bool takesDeleteWindow = false;  // lists WM_DELETE_WINDOW in WM_PROTOCOLS
    bool wmState = false;            // marks a client window, as a window manager does
    Window parent = 0;               // 0: the root window
};

inline Atom atom(Display* d, const char* name) { return XInternAtom(d, name, False); }

inline Window makeWindow(Display* d, const WindowProps& props) {
    const Window parent = props.parent != 0 ? props.parent : DefaultRootWindow(d);
    const Window w = XCreateSimpleWindow(d, parent, 10, 10, 120, 80, 0, 0, 0xC0C0C0);
    if (props.wmName) {
        XChangeProperty(d, w, XA_WM_NAME, XA_STRING, 8, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(props.wmName->data()),
                        static_cast<int>(props.wmName->size()));
    }
    if (props.netWmName) {
        XChangeProperty(d, w, atom(d, "_NET_WM_NAME"), atom(d, "UTF8_STRING"), 8, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(props.netWmName->data()),
                        static_cast<int>(props.netWmName->size()));
    }
    if (props.wmClass) {
        std::string value = props.instance;
        value += '\0';
        value += *props.wmClass;
        value += '\0';
        XChangeProperty(d, w, XA_WM_CLASS, XA_STRING, 8, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(value.data()), static_cast<int>(value.size()));
    }
    if (props.pid) {
        const unsigned long pid = *props.pid;
        XChangeProperty(d, w, atom(d, "_NET_WM_PID"), XA_CARDINAL, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(&pid), 1);
    }
    if (props.takesDeleteWindow) {
        Atom deleteWindow = atom(d, "WM_DELETE_WINDOW");
        XSetWMProtocols(d, w, &deleteWindow, 1);
    }
    if (props.wmState) {
        const unsigned long state[2] = {NormalState, None};
        const Atom wmState = atom(d, "WM_STATE");
        XChangeProperty(d, w, wmState, wmState, 32, PropModeReplace, reinterpret_cast<const unsigned char*>(state), 2);
    }
    if (props.mapped) XMapWindow(d, w);
    XSync(d, False);
    return w;
}

// The test's own connection; destroys what it made when it goes.
class XClient {
public:
    XClient() : display((ensureThreads(), XOpenDisplay(nullptr))) {
        if (display == nullptr) throw std::runtime_error("no X display");
    }
    ~XClient() { XCloseDisplay(display); }
    XClient(const XClient&) = delete;
    XClient& operator=(const XClient&) = delete;

    Window make(const WindowProps& props) { return makeWindow(display, props); }
    Window titled(const std::string& title, bool mapped = true) {
        WindowProps s;
        s.wmName = title;
        s.wmClass = "KorvalenTest";
        s.mapped = mapped;
        return make(s);
    }
    void destroy(Window w) {
        XDestroyWindow(display, w);
        XSync(display, False);
    }
    Window root() const { return DefaultRootWindow(display); }
    // Top-level windows, topmost first.
    std::vector<Window> topLevels() {
        Window r = 0;
        Window parent = 0;
        Window* list = nullptr;
        unsigned int n = 0;
        XQueryTree(display, root(), &r, &parent, &list, &n);
        std::vector<Window> result(list, list + n);
        if (list != nullptr) XFree(list);
        return {result.rbegin(), result.rend()};
    }
    bool exists(Window w) {
        const auto tops = topLevels();
        return std::ranges::find(tops, w) != tops.end();
    }
    // Client messages that arrived for windows of this connection.
    std::vector<XClientMessageEvent> clientMessages() {
        XSync(display, False);
        std::vector<XClientMessageEvent> result;
        XEvent e;
        while (XCheckTypedEvent(display, ClientMessage, &e)) result.push_back(e.xclient);
        return result;
    }

    Display* display;
};

// Waits on a connection for up to `ms`; true when events are pending.
inline bool waitForEvents(Display* d, int ms) {
    if (XPending(d) > 0) return true;
    pollfd p{ConnectionNumber(d), POLLIN, 0};
    return poll(&p, 1, ms) > 0 && XPending(d) > 0;
}

// A client in a thread of its own whose window destroys itself on WM_DELETE_WINDOW, as an ordinary
// application does, after `delayMs` (an application may save its work first). With `asFrame`, the
// client sits inside a frame window like one a reparenting window manager makes; the frame stays
// when the client goes.
class ClosingClient {
public:
    explicit ClosingClient(std::string title, bool asFrame = false, int delayMs = 0) : delayMs_(delayMs) {
        ensureThreads();
        display_ = XOpenDisplay(nullptr);
        if (display_ == nullptr) throw std::runtime_error("no X display");
        WindowProps props;
        props.wmName = std::move(title);
        props.wmClass = "KorvalenCloser";
        props.takesDeleteWindow = true;
        if (asFrame) {
            frame = makeWindow(display_, WindowProps{});
            props.parent = frame;
            props.wmState = true;
        }
        client = makeWindow(display_, props);
        thread_ = std::thread([this] { run(); });
    }
    ~ClosingClient() {
        stop_ = true;
        thread_.join();
        XCloseDisplay(display_);
    }
    ClosingClient(const ClosingClient&) = delete;
    ClosingClient& operator=(const ClosingClient&) = delete;

    // The top-level window: the frame, or the client itself.
    Window top() const { return frame != 0 ? frame : client; }
    bool closed() const { return closed_; }

    Window frame = 0;
    Window client = 0;

private:
    void run() {
        const Atom protocols = atom(display_, "WM_PROTOCOLS");
        const Atom deleteWindow = atom(display_, "WM_DELETE_WINDOW");
        while (!stop_) {
            if (!waitForEvents(display_, 20)) continue;
            XEvent e;
            XNextEvent(display_, &e);
            if (e.type == ClientMessage && e.xclient.message_type == protocols &&
                static_cast<Atom>(e.xclient.data.l[0]) == deleteWindow && !closed_) {
                std::this_thread::sleep_for(std::chrono::milliseconds(delayMs_));
                // Marked before the window goes: whoever sees it gone must also see it marked.
                closed_ = true;
                XDestroyWindow(display_, client);
                XSync(display_, False);
            }
        }
        if (frame != 0) XDestroyWindow(display_, frame);
        XSync(display_, False);
    }

    Display* display_ = nullptr;
    int delayMs_;
    std::thread thread_;
    std::atomic<bool> stop_{false};
    std::atomic<bool> closed_{false};
};

// A client in a thread of its own that asks its user before closing, as an editor with unsaved work
// does: on WM_DELETE_WINDOW it shows a dialog transient for its window and acts once the test gives
// the user's answer (answer()). It answers pings (_NET_WM_PING) all along, as live applications do.
class AskingClient {
public:
    explicit AskingClient(std::string title) {
        ensureThreads();
        display_ = XOpenDisplay(nullptr);
        if (display_ == nullptr) throw std::runtime_error("no X display");
        WindowProps props;
        props.wmName = std::move(title);
        props.wmClass = "KorvalenAsker";
        client = makeWindow(display_, props);
        Atom protocols[2] = {atom(display_, "WM_DELETE_WINDOW"), atom(display_, "_NET_WM_PING")};
        XSetWMProtocols(display_, client, protocols, 2);
        XSync(display_, False);
        thread_ = std::thread([this] { run(); });
    }
    ~AskingClient() {
        stop_ = true;
        thread_.join();
        XCloseDisplay(display_);
    }
    AskingClient(const AskingClient&) = delete;
    AskingClient& operator=(const AskingClient&) = delete;

    // Its dialog is on the screen.
    bool asking() const { return asking_; }
    // The user's answer to the dialog: close the window, or keep it.
    void answer(bool close) { answer_ = close ? 1 : 2; }
    bool closed() const { return closed_; }
    // The close request has been handled: the dialog is gone and the answer carried out.
    bool handled() const { return handled_; }

    Window client = 0;

private:
    void run() {
        const Atom protocols = atom(display_, "WM_PROTOCOLS");
        const Atom deleteWindow = atom(display_, "WM_DELETE_WINDOW");
        const Atom ping = atom(display_, "_NET_WM_PING");
        const Window root = DefaultRootWindow(display_);
        Window dialog = 0;
        while (!stop_) {
            if (dialog != 0 && answer_ != 0) {
                XDestroyWindow(display_, dialog);
                dialog = 0;
                asking_ = false;
                // Marked before the window goes: whoever sees it gone must also see it marked.
                closed_ = answer_ == 1;
                handled_ = true;
                if (closed_) XDestroyWindow(display_, client);
                XSync(display_, False);
            }
            if (!waitForEvents(display_, 10)) continue;
            XEvent e;
            XNextEvent(display_, &e);
            if (e.type != ClientMessage || e.xclient.message_type != protocols) continue;
            const auto what = static_cast<Atom>(e.xclient.data.l[0]);
            if (what == ping) {
                e.xclient.window = root;
                XSendEvent(display_, root, False, SubstructureNotifyMask | SubstructureRedirectMask, &e);
                XFlush(display_);
            } else if (what == deleteWindow && dialog == 0 && !handled_) {
                WindowProps props;
                props.wmName = "Save changes?";
                dialog = makeWindow(display_, props);
                XSetTransientForHint(display_, dialog, client);
                XSync(display_, False);
                asking_ = true;
            }
        }
        XSync(display_, False);
    }

    Display* display_ = nullptr;
    std::thread thread_;
    std::atomic<bool> stop_{false};
    std::atomic<bool> asking_{false};
    std::atomic<int> answer_{0};
    std::atomic<bool> closed_{false};
    std::atomic<bool> handled_{false};
};

// Just enough of an EWMH window manager to be found and asked: it announces _NET_ACTIVE_WINDOW and
// _NET_CLOSE_WINDOW, records activation requests and destroys windows it is asked to close.
class FakeWindowManager {
public:
    FakeWindowManager() {
        ensureThreads();
        display_ = XOpenDisplay(nullptr);
        if (display_ == nullptr) throw std::runtime_error("no X display");
        const Window root = DefaultRootWindow(display_);
        check_ = XCreateSimpleWindow(display_, root, -10, -10, 1, 1, 0, 0, 0);
        const Atom checkAtom = atom(display_, "_NET_SUPPORTING_WM_CHECK");
        XChangeProperty(display_, check_, checkAtom, XA_WINDOW, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(&check_), 1);
        XChangeProperty(display_, root, checkAtom, XA_WINDOW, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(&check_), 1);
        const unsigned long supported[2] = {atom(display_, "_NET_ACTIVE_WINDOW"), atom(display_, "_NET_CLOSE_WINDOW")};
        XChangeProperty(display_, root, atom(display_, "_NET_SUPPORTED"), XA_ATOM, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(supported), 2);
        XSelectInput(display_, root, SubstructureNotifyMask);
        XSync(display_, False);
        thread_ = std::thread([this] { run(); });
    }
    ~FakeWindowManager() {
        stop_ = true;
        thread_.join();
        const Window root = DefaultRootWindow(display_);
        XDeleteProperty(display_, root, atom(display_, "_NET_SUPPORTING_WM_CHECK"));
        XDeleteProperty(display_, root, atom(display_, "_NET_SUPPORTED"));
        XDestroyWindow(display_, check_);
        XCloseDisplay(display_);
    }
    FakeWindowManager(const FakeWindowManager&) = delete;
    FakeWindowManager& operator=(const FakeWindowManager&) = delete;

    Window checkWindow() const { return check_; }
    std::vector<Window> activated() {
        std::lock_guard lock(mutex_);
        return activated_;
    }
    std::vector<Window> closeRequests() {
        std::lock_guard lock(mutex_);
        return closeRequests_;
    }

private:
    void run() {
        const Atom active = atom(display_, "_NET_ACTIVE_WINDOW");
        const Atom close = atom(display_, "_NET_CLOSE_WINDOW");
        while (!stop_) {
            if (!waitForEvents(display_, 20)) continue;
            XEvent e;
            XNextEvent(display_, &e);
            if (e.type != ClientMessage) continue;
            std::lock_guard lock(mutex_);
            if (e.xclient.message_type == active) activated_.push_back(e.xclient.window);
            if (e.xclient.message_type == close) {
                closeRequests_.push_back(e.xclient.window);
                XDestroyWindow(display_, e.xclient.window);
                XSync(display_, False);
            }
        }
    }

    Display* display_ = nullptr;
    Window check_ = 0;
    std::thread thread_;
    std::atomic<bool> stop_{false};
    std::mutex mutex_;
    std::vector<Window> activated_;
    std::vector<Window> closeRequests_;
};

}  // namespace korvalen::xtest
