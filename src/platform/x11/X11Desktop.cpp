#include "platform/x11/X11Desktop.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XRes.h>
#include <poll.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstring>
#include <deque>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "text/Cp1252.h"
#include "text/Text.h"

namespace korvalen::platform::x11 {
namespace {

// Handle of the desktop window when there is no display; it has no children.
constexpr HWND kNoDisplayDesktop = 1;

// Properties longer than this (in 32-bit units) are cut; no title or class comes near it.
constexpr long kMaxPropertyLength = 1L << 16;

// Searching a top-level window for its client stops at this depth and this many windows, so a
// client with a deep tree of its own cannot make a single lookup slow.
constexpr int kClientSearchDepth = 6;
constexpr std::size_t kClientSearchWindows = 4096;

// Source indication "pager" in EWMH requests: window managers honour these without focus-stealing
// checks, which is what a user pressing a button in a task tool expects.
constexpr long kSourcePager = 2;

// How long a wait for a closing window rests between looks when the user interface has nothing to do.
constexpr int kPauseMs = 15;
// How often a window that is closing is asked whether it still handles its events.
constexpr int kPingIntervalMs = 100;

// Windows vanish between requests at any time, and Xlib's default reaction to an error is to exit.
// While one of our calls runs, errors on our connection are counted instead; errors on any other
// connection go to whichever handler was installed before. The previous handler comes back when the
// call ends, so the process-wide setting is only ours for the length of a call.
class ErrorTrap {
public:
    explicit ErrorTrap(Display* display) : display_(display), outer_(active_.load()) {
        if (outer_ == nullptr) previous_ = XSetErrorHandler(&ErrorTrap::onError);
        active_.store(this);
    }
    ~ErrorTrap() {
        XSync(display_, False);
        active_.store(outer_);
        if (outer_ == nullptr) XSetErrorHandler(previous_);
    }
    ErrorTrap(const ErrorTrap&) = delete;
    ErrorTrap& operator=(const ErrorTrap&) = delete;

    // Waits for the server to answer everything sent so far.
    bool failed() {
        XSync(display_, False);
        return errors_ > 0;
    }

private:
    static int onError(Display* display, XErrorEvent* event) {
        for (ErrorTrap* t = active_.load(); t != nullptr; t = t->outer_) {
            if (t->display_ == display) {
                ++t->errors_;
                return 0;
            }
        }
        return previous_ != nullptr ? previous_(display, event) : 0;
    }

    static inline std::atomic<ErrorTrap*> active_{nullptr};
    static inline XErrorHandler previous_ = nullptr;

    Display* display_;
    ErrorTrap* outer_;
    int errors_ = 0;
};

std::string latin1ToCp1252(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    for (char c : s) {
        const auto cp = text::unicodeToCp1252(static_cast<unsigned char>(c));
        out += cp ? static_cast<char>(*cp) : '?';
    }
    return out;
}

std::string beforeNul(std::string s) {
    const auto nul = s.find('\0');
    if (nul != std::string::npos) s.resize(nul);
    return s;
}

}  // namespace

struct X11Desktop::Impl {
    Display* display = nullptr;
    Window root = 0;
    int closeWaitMs = 5000;
    platform::EventLoop* events = nullptr;
    long lastPing = 0;

    enum AtomIndex {
        kWmState,
        kWmProtocols,
        kWmDeleteWindow,
        kNetWmName,
        kUtf8String,
        kNetWmPid,
        kNetSupported,
        kNetSupportingWmCheck,
        kNetActiveWindow,
        kNetCloseWindow,
        kCompoundText,
        kNetWmPing,
        kAtomCount
    };
    std::array<Atom, kAtomCount> atoms{};
    // The server answers "which process owns this window" (X Resource extension 1.2 and later).
    bool serverKnowsProcesses = false;

    // The sibling list of the last step of a walk (bottom to top), so that the walk can step past a
    // window that has gone since.
    Window lastParent = 0;
    std::vector<Window> lastSiblings;

    explicit Impl(const char* displayName) {
        display = XOpenDisplay(displayName);
        if (display == nullptr) return;
        root = DefaultRootWindow(display);
        std::array<char*, kAtomCount> names = {
            const_cast<char*>("WM_STATE"),           const_cast<char*>("WM_PROTOCOLS"),
            const_cast<char*>("WM_DELETE_WINDOW"),   const_cast<char*>("_NET_WM_NAME"),
            const_cast<char*>("UTF8_STRING"),        const_cast<char*>("_NET_WM_PID"),
            const_cast<char*>("_NET_SUPPORTED"),     const_cast<char*>("_NET_SUPPORTING_WM_CHECK"),
            const_cast<char*>("_NET_ACTIVE_WINDOW"), const_cast<char*>("_NET_CLOSE_WINDOW"),
            const_cast<char*>("COMPOUND_TEXT"),      const_cast<char*>("_NET_WM_PING")};
        XInternAtoms(display, names.data(), kAtomCount, False, atoms.data());
        int eventBase = 0;
        int errorBase = 0;
        int major = 0;
        int minor = 0;
        serverKnowsProcesses = XResQueryExtension(display, &eventBase, &errorBase) != 0 &&
                               XResQueryVersion(display, &major, &minor) != 0 &&
                               (major > 1 || (major == 1 && minor >= 2));
    }
    ~Impl() {
        if (display != nullptr) XCloseDisplay(display);
    }
    Impl(const Impl&) = delete;
    Impl& operator=(const Impl&) = delete;

    Atom atom(AtomIndex i) const { return atoms[static_cast<std::size_t>(i)]; }

    // Children bottom to top; nullopt when the window is gone.
    std::optional<std::vector<Window>> children(Window w, Window* parentOut = nullptr) {
        Window rootReturn = 0;
        Window parent = 0;
        Window* list = nullptr;
        unsigned int count = 0;
        if (XQueryTree(display, w, &rootReturn, &parent, &list, &count) == 0) return std::nullopt;
        std::vector<Window> result(list, list + count);
        if (list != nullptr) XFree(list);
        if (parentOut != nullptr) *parentOut = parent;
        return result;
    }

    struct Property {
        Atom type = None;
        int format = 0;
        std::string bytes;                 // format 8
        std::vector<unsigned long> items;  // format 32
    };

    std::optional<Property> property(Window w, Atom name, long maxLength = kMaxPropertyLength) {
        Atom type = None;
        int format = 0;
        unsigned long count = 0;
        unsigned long after = 0;
        unsigned char* data = nullptr;
        if (XGetWindowProperty(display, w, name, 0, maxLength, False, AnyPropertyType, &type, &format, &count, &after,
                               &data) != Success) {
            return std::nullopt;
        }
        std::optional<Property> result;
        if (type != None) {
            result.emplace();
            result->type = type;
            result->format = format;
            if (data != nullptr && format == 8) {
                result->bytes.assign(reinterpret_cast<const char*>(data), count);
            } else if (data != nullptr && format == 32) {
                // Xlib hands 32-bit items over as longs.
                const auto* longs = reinterpret_cast<const unsigned long*>(data);
                result->items.assign(longs, longs + count);
            }
        }
        if (data != nullptr) XFree(data);
        return result;
    }

    bool hasProperty(Window w, Atom name) { return property(w, name, 0).has_value(); }

    // The window that carries the title: the window itself when it is a client (has WM_STATE),
    // else the nearest descendant that is; else the window itself.
    Window clientOf(Window top) {
        if (hasProperty(top, atom(kWmState))) return top;
        std::deque<std::pair<Window, int>> queue{{top, 0}};
        std::size_t seen = 0;
        while (!queue.empty() && seen < kClientSearchWindows) {
            const auto [w, depth] = queue.front();
            queue.pop_front();
            if (depth >= kClientSearchDepth) continue;
            const auto kids = children(w);
            if (!kids) continue;
            // A frame's client is most often its topmost child.
            for (auto it = kids->rbegin(); it != kids->rend(); ++it) {
                if (++seen > kClientSearchWindows) break;
                if (hasProperty(*it, atom(kWmState))) return *it;
                queue.emplace_back(*it, depth + 1);
            }
        }
        return top;
    }

    std::string titleOfClient(Window client) {
        if (auto name = property(client, atom(kNetWmName)); name && name->type == atom(kUtf8String)) {
            return text::utf8ToCp1252(beforeNul(name->bytes));
        }
        auto name = property(client, XA_WM_NAME);
        if (!name || name->format != 8) return {};
        if (name->type == XA_STRING) return latin1ToCp1252(beforeNul(name->bytes));
        if (name->type == atom(kUtf8String)) return text::utf8ToCp1252(beforeNul(name->bytes));
        // COMPOUND_TEXT and other encodings: let Xlib convert.
        XTextProperty prop{};
        prop.value = reinterpret_cast<unsigned char*>(name->bytes.data());
        prop.encoding = name->type;
        prop.format = 8;
        prop.nitems = name->bytes.size();
        char** list = nullptr;
        int count = 0;
        std::string result;
        if (Xutf8TextPropertyToTextList(display, &prop, &list, &count) >= Success && list != nullptr) {
            if (count > 0 && list[0] != nullptr) result = text::utf8ToCp1252(list[0]);
            XFreeStringList(list);
            return result;
        }
        return latin1ToCp1252(beforeNul(name->bytes));
    }

    std::string title(Window top) { return titleOfClient(clientOf(top)); }

    std::string className(Window top) {
        const auto prop = property(clientOf(top), XA_WM_CLASS);
        if (!prop || prop->format != 8) return {};
        // "instance\0class\0"
        const auto nul = prop->bytes.find('\0');
        if (nul == std::string::npos) return {};
        return latin1ToCp1252(beforeNul(prop->bytes.substr(nul + 1)));
    }

    // The process that made the window, as the server knows it: only for clients on this machine,
    // 0 otherwise.
    std::uint32_t processOwning(Window w) {
        if (!serverKnowsProcesses) return 0;
        XResClientIdSpec query{w, XRES_CLIENT_ID_PID_MASK};
        long count = 0;
        XResClientIdValue* ids = nullptr;
        if (XResQueryClientIds(display, 1, &query, &count, &ids) != Success) return 0;
        pid_t pid = -1;
        for (long k = 0; k < count && pid <= 0; ++k) {
            if (XResGetClientIdType(&ids[k]) == XRES_CLIENT_ID_PID) pid = XResGetClientPid(&ids[k]);
        }
        XResClientIdsDestroy(count, ids);
        return pid > 0 ? static_cast<std::uint32_t>(pid) : 0;
    }

    // What the client says of itself, else what the server knows. Always about the client window:
    // a frame around it belongs to the window manager.
    std::uint32_t processId(Window top) {
        const Window client = clientOf(top);
        const auto prop = property(client, atom(kNetWmPid));
        if (prop && prop->format == 32 && !prop->items.empty() && prop->items.front() != 0) {
            return static_cast<std::uint32_t>(prop->items.front());
        }
        return processOwning(client);
    }

    bool exists(Window w) {
        XWindowAttributes attributes{};
        return XGetWindowAttributes(display, w, &attributes) != 0;
    }

    std::optional<bool> isMapped(Window w) {
        XWindowAttributes attributes{};
        if (XGetWindowAttributes(display, w, &attributes) == 0) return std::nullopt;
        return attributes.map_state != IsUnmapped;
    }

    // A running EWMH window manager (its check window points at itself) that lists `feature`.
    bool windowManagerSupports(Atom feature) {
        const auto check = property(root, atom(kNetSupportingWmCheck));
        if (!check || check->format != 32 || check->items.empty()) return false;
        const Window wm = check->items.front();
        const auto self = property(wm, atom(kNetSupportingWmCheck));
        if (!self || self->format != 32 || self->items.empty() || self->items.front() != wm) return false;
        const auto supported = property(root, atom(kNetSupported));
        if (!supported || supported->format != 32) return false;
        return std::find(supported->items.begin(), supported->items.end(), feature) != supported->items.end();
    }

    bool takesProtocol(Window client, AtomIndex protocol) {
        const auto protocols = property(client, atom(kWmProtocols));
        if (!protocols || protocols->format != 32) return false;
        return std::find(protocols->items.begin(), protocols->items.end(), atom(protocol)) != protocols->items.end();
    }
    bool takesDeleteWindow(Window client) { return takesProtocol(client, kWmDeleteWindow); }

    // Whether a mapped top-level window is a dialog of the client's (transient for it): the
    // client is asking its user something.
    bool dialogShownFor(Window client, Window top) {
        const auto tops = children(root);
        if (!tops) return false;
        for (const Window w : *tops) {
            if (w == top || !isMapped(w).value_or(false)) continue;
            Window owner = 0;
            if (XGetTransientForHint(display, clientOf(w), &owner) != 0 && (owner == client || owner == top)) {
                return true;
            }
        }
        return false;
    }

    // Whether the answer to ping `stamp` of `client` has come back; other events are let go.
    bool pongArrived(Window client, long stamp) {
        bool arrived = false;
        while (XPending(display) > 0) {
            XEvent e;
            XNextEvent(display, &e);
            if (e.type == ClientMessage && e.xclient.message_type == atom(kWmProtocols) &&
                static_cast<Atom>(e.xclient.data.l[0]) == atom(kNetWmPing) &&
                static_cast<Window>(e.xclient.data.l[2]) == client && e.xclient.data.l[1] == stamp) {
                arrived = true;
            }
        }
        return arrived;
    }

    // Hands control to the user interface, then waits a little for the X server.
    void pause() {
        if (events != nullptr) events->doEvents();
        XFlush(display);
        pollfd p{ConnectionNumber(display), POLLIN, 0};
        ::poll(&p, 1, kPauseMs);
    }

    void sendClientMessage(Window destination, long mask, Window about, Atom type, std::initializer_list<long> data) {
        XEvent event{};
        event.xclient.type = ClientMessage;
        event.xclient.display = display;
        event.xclient.window = about;
        event.xclient.message_type = type;
        event.xclient.format = 32;
        std::size_t k = 0;
        for (long value : data) event.xclient.data.l[k++] = value;
        XSendEvent(display, destination, False, mask, &event);
    }

    void sendToWindowManager(Window about, Atom type, std::initializer_list<long> data) {
        sendClientMessage(root, SubstructureRedirectMask | SubstructureNotifyMask, about, type, data);
    }

    // Waits until the window has handled the close request: it is gone, or it has answered a ping
    // sent after the request while showing no dialog of its own (it asked its user, who said
    // no; or it ignores the request). While it asks, the wait has no bound: the user answers. It
    // gives up on a window that gives no sign of life (no answer, no dialog, still there) for
    // closeWaitMs: a window that does not answer pings gets only that long after its last dialog.
    // The user interface is served meanwhile, so a hung window never hangs the program.
    void awaitClose(Window window, std::optional<bool> frameMapped, Window client, std::optional<bool> clientMapped) {
        // A window that was hidden already can only go by being destroyed.
        const auto gone = [this](Window w, std::optional<bool> wasMapped) {
            const auto mapped = isMapped(w);
            return !mapped || (wasMapped.value_or(false) && !*mapped);
        };
        const bool pings = takesProtocol(client, kNetWmPing);
        // The answer to a ping comes to the root window; this connection listens there only now.
        if (pings) XSelectInput(display, root, SubstructureNotifyMask);
        std::optional<long> outstanding;
        auto lastSign = std::chrono::steady_clock::now();
        auto lastPingSent = lastSign - std::chrono::milliseconds(kPingIntervalMs);
        while (!gone(window, frameMapped) && !(client != window && gone(client, clientMapped))) {
            const auto now = std::chrono::steady_clock::now();
            if (pings) {
                if (outstanding && pongArrived(client, *outstanding)) {
                    // Everything sent before the ping has been handled by now.
                    if (!dialogShownFor(client, window) && !gone(window, frameMapped)) break;
                    outstanding.reset();
                    lastSign = now;
                }
                // One ping at a time, and not more often than a few times a second.
                if (!outstanding && now - lastPingSent >= std::chrono::milliseconds(kPingIntervalMs)) {
                    lastPingSent = now;
                    outstanding = ++lastPing;
                    sendClientMessage(client, NoEventMask, client, atom(kWmProtocols),
                                      {static_cast<long>(atom(kNetWmPing)), *outstanding, static_cast<long>(client)});
                }
            } else if (dialogShownFor(client, window)) {
                lastSign = now;
            }
            if (now - lastSign >= std::chrono::milliseconds(closeWaitMs)) break;
            pause();
        }
        if (pings) {
            XSelectInput(display, root, NoEventMask);
            XSync(display, True);
        }
    }

    Window nextBelow(Window w) {
        Window parent = 0;
        const bool known = std::find(lastSiblings.begin(), lastSiblings.end(), w) != lastSiblings.end();
        if (known) {
            parent = lastParent;
        } else if (!children(w, &parent)) {
            return 0;
        }
        auto siblings = children(parent);
        if (!siblings) return 0;
        Window next = 0;
        const auto here = std::find(siblings->begin(), siblings->end(), w);
        if (here != siblings->end()) {
            if (here != siblings->begin()) next = *std::prev(here);
        } else if (known) {
            // Gone (or moved elsewhere) since the last step: carry on with the first window that was
            // below it then and is still here now.
            auto old = std::find(lastSiblings.begin(), lastSiblings.end(), w);
            while (old != lastSiblings.begin()) {
                --old;
                if (std::find(siblings->begin(), siblings->end(), *old) != siblings->end()) {
                    next = *old;
                    break;
                }
            }
        }
        lastParent = parent;
        lastSiblings = std::move(*siblings);
        return next;
    }
};

X11Desktop::X11Desktop(const char* displayName) : impl_(std::make_unique<Impl>(displayName)) {}
X11Desktop::~X11Desktop() = default;

bool X11Desktop::connected() const { return impl_->display != nullptr; }

void X11Desktop::setCloseWaitMs(int ms) { impl_->closeWaitMs = std::max(0, ms); }

void X11Desktop::yieldWhileWaiting(platform::EventLoop& events) { impl_->events = &events; }

HWND X11Desktop::GetDesktopWindow() { return connected() ? static_cast<HWND>(impl_->root) : kNoDisplayDesktop; }

HWND X11Desktop::GetWindow(HWND window, std::uint32_t relation) {
    if (!connected() || window == 0) return 0;
    ErrorTrap trap(impl_->display);
    if (relation == GW_CHILD) {
        auto kids = impl_->children(window);
        if (!kids) return 0;
        const HWND top = kids->empty() ? 0 : static_cast<HWND>(kids->back());
        impl_->lastParent = window;
        impl_->lastSiblings = std::move(*kids);
        return top;
    }
    if (relation == GW_HWNDNEXT) return static_cast<HWND>(impl_->nextBelow(window));
    return 0;
}

int X11Desktop::GetWindowTextA(HWND window, char* buffer, int maxCount) {
    std::string title;
    if (connected() && window != 0) {
        ErrorTrap trap(impl_->display);
        title = impl_->title(window);
    }
    return CopyWindowText(title, buffer, maxCount);
}

HWND X11Desktop::FindWindowA(const char* className, const char* windowName) {
    if (!connected()) return 0;
    // Windows knows no class without a name.
    if (className != nullptr && className[0] == '\0') return 0;
    ErrorTrap trap(impl_->display);
    const auto tops = impl_->children(impl_->root);
    if (!tops) return 0;
    for (auto it = tops->rbegin(); it != tops->rend(); ++it) {
        if (className != nullptr && !text::equalsIgnoreCase(impl_->className(*it), className)) continue;
        if (windowName != nullptr && !text::equalsIgnoreCase(impl_->title(*it), windowName)) continue;
        return static_cast<HWND>(*it);
    }
    return 0;
}

int X11Desktop::GetClassNameA(HWND window, char* buffer, int maxCount) {
    std::string name;
    if (connected() && window != 0) {
        ErrorTrap trap(impl_->display);
        name = impl_->className(window);
    }
    return CopyWindowText(name, buffer, maxCount);
}

std::uint32_t X11Desktop::GetWindowThreadProcessId(HWND window, std::uint32_t* processId) {
    std::uint32_t pid = 0;
    if (connected() && window != 0) {
        ErrorTrap trap(impl_->display);
        pid = impl_->processId(window);
    }
    if (processId != nullptr) *processId = pid;
    return pid;
}

bool X11Desktop::BringWindowToTop(HWND window) {
    if (!connected() || window == 0) return false;
    ErrorTrap trap(impl_->display);
    if (!impl_->exists(window)) return false;
    XRaiseWindow(impl_->display, window);
    if (impl_->windowManagerSupports(impl_->atom(Impl::kNetActiveWindow))) {
        impl_->sendToWindowManager(impl_->clientOf(window), impl_->atom(Impl::kNetActiveWindow),
                                   {kSourcePager, CurrentTime, 0});
    }
    return !trap.failed();
}

std::intptr_t X11Desktop::SendMessageA(HWND window, std::uint32_t message, std::uintptr_t, std::intptr_t) {
    if (!connected() || window == 0 || message != WM_CLOSE) return 0;
    ErrorTrap trap(impl_->display);
    const auto frameMapped = impl_->isMapped(window);
    if (!frameMapped) return 0;
    const Window client = impl_->clientOf(window);
    const auto clientMapped = client == window ? frameMapped : impl_->isMapped(client);

    if (impl_->takesDeleteWindow(client)) {
        impl_->sendClientMessage(client, NoEventMask, client, impl_->atom(Impl::kWmProtocols),
                                 {static_cast<long>(impl_->atom(Impl::kWmDeleteWindow)), CurrentTime});
    } else if (impl_->windowManagerSupports(impl_->atom(Impl::kNetCloseWindow))) {
        impl_->sendToWindowManager(client, impl_->atom(Impl::kNetCloseWindow), {CurrentTime, kSourcePager});
    } else {
        // Nobody to ask; a close request never kills the client.
        return 0;
    }
    XFlush(impl_->display);
    impl_->awaitClose(window, frameMapped, client, clientMapped);
    return 0;
}

}  // namespace korvalen::platform::x11
