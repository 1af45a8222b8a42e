#include "platform/wayland/WaylandDesktop.h"

#include <poll.h>
#include <wayland-client.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <string>
#include <vector>

#include "platform/wayland/PlasmaWindowSource.h"
#include "platform/wayland/ToplevelTable.h"
#include "platform/wayland/WlrToplevelSource.h"

namespace korvalen::platform::wayland {
namespace {

constexpr std::uint32_t kSeatVersion = 1;

// How long a wait for a closing toplevel rests between looks when the user interface has nothing to do.
constexpr int kPauseMs = 15;

// Roundtrips at most to bring the state of toplevels announced during one: each brings those
// announced in the one before.
constexpr int kSettleRoundtrips = 4;

struct Offer {
    std::uint32_t name = 0;
    std::uint32_t version = 0;
    explicit operator bool() const { return version != 0; }
};

}  // namespace

struct WaylandDesktop::Impl {
    wl_display* display = nullptr;
    wl_registry* registry = nullptr;
    wl_seat* seat = nullptr;
    Offer plasmaOffer;
    Offer wlrOffer;
    ToplevelTable table;
    std::unique_ptr<ToplevelSource> source;
    int closeWaitMs = 5000;
    platform::EventLoop* events = nullptr;

    explicit Impl(const char* displayName) {
        display = wl_display_connect(displayName);
        if (display == nullptr) return;
        registry = wl_display_get_registry(display);
        wl_registry_add_listener(registry, &kRegistryListener, this);
        // The globals; then the toplevels already shown and their properties.
        if (wl_display_roundtrip(display) < 0 || !chooseSource() || !roundtrip()) disconnect();
    }
    ~Impl() { disconnect(); }
    Impl(const Impl&) = delete;
    Impl& operator=(const Impl&) = delete;

    // KDE's protocol where offered (it tells processes and stacking), else wlroots'.
    bool chooseSource() {
        if (plasmaOffer) {
            source = std::make_unique<PlasmaWindowSource>(table);
            source->bind(registry, plasmaOffer.name, plasmaOffer.version);
        } else if (wlrOffer) {
            source = std::make_unique<WlrToplevelSource>(table);
            source->bind(registry, wlrOffer.name, wlrOffer.version);
        }
        return source != nullptr;
    }

    void disconnect() {
        if (display == nullptr) return;
        // Proxies outlive their connection unless destroyed; destroying them sends nothing.
        source.reset();
        table = ToplevelTable();
        if (seat != nullptr) wl_seat_destroy(seat);
        if (registry != nullptr) wl_registry_destroy(registry);
        wl_display_disconnect(display);
        display = nullptr;
        seat = nullptr;
        registry = nullptr;
    }

    // Connected to a compositor that offered a protocol (the constructor lets go of any other).
    bool live() const { return display != nullptr; }

    // Handles what the compositor has sent meanwhile, waiting at most waitMs for it; false once
    // the connection has failed.
    bool catchUp(int waitMs) {
        if (!live()) return false;
        while (wl_display_prepare_read(display) != 0) {
            if (wl_display_dispatch_pending(display) < 0) return fail();
        }
        wl_display_flush(display);
        pollfd p{wl_display_get_fd(display), POLLIN, 0};
        if (::poll(&p, 1, waitMs) > 0) {
            if (wl_display_read_events(display) < 0) return fail();
        } else {
            wl_display_cancel_read(display);
        }
        if (wl_display_dispatch_pending(display) < 0) return fail();
        source->releaseClosed();
        return true;
    }

    // Everything sent before now has been answered and handled, with the state of the toplevels
    // it announced.
    bool roundtrip() {
        if (!live()) return false;
        for (int k = 0; k < kSettleRoundtrips; ++k) {
            if (wl_display_roundtrip(display) < 0) return fail();
            source->releaseClosed();
            if (!source->moreToCome()) break;
        }
        return true;
    }

    // A compositor gone or a protocol error: an empty desktop from now on.
    bool fail() {
        disconnect();
        return false;
    }

    static void onGlobal(void* data, wl_registry* registry, std::uint32_t name, const char* interface,
                         std::uint32_t version) {
        auto* self = static_cast<Impl*>(data);
        if (std::strcmp(interface, PlasmaWindowSource::interfaceName()) == 0) {
            if (!self->plasmaOffer) self->plasmaOffer = Offer{name, version};
        } else if (std::strcmp(interface, WlrToplevelSource::interfaceName()) == 0) {
            if (!self->wlrOffer) self->wlrOffer = Offer{name, version};
        } else if (std::strcmp(interface, wl_seat_interface.name) == 0 && self->seat == nullptr) {
            self->seat = static_cast<wl_seat*>(
                wl_registry_bind(registry, name, &wl_seat_interface, std::min(version, kSeatVersion)));
        }
    }
    static void onGlobalRemove(void*, wl_registry*, std::uint32_t) {}
    static constexpr wl_registry_listener kRegistryListener{&onGlobal, &onGlobalRemove};

    void* protocolObject(HWND window) {
        const auto* t = table.byHandle(window);
        return t == nullptr ? nullptr : t->key;
    }

    // Waits until the toplevel has closed, serving the user interface meanwhile. A dialog of the
    // toplevel's (its client asks its user) is waited for without bound; a toplevel that shows no
    // sign of closing for closeWaitMs is given up on.
    void awaitClose(HWND window) {
        auto lastSign = std::chrono::steady_clock::now();
        while (table.byHandle(window) != nullptr) {
            const auto now = std::chrono::steady_clock::now();
            if (const auto* t = table.byHandle(window); t != nullptr && table.hasChildOf(t->key)) lastSign = now;
            if (now - lastSign >= std::chrono::milliseconds(closeWaitMs)) break;
            if (events != nullptr) events->doEvents();
            if (!catchUp(kPauseMs)) break;
        }
    }
};

WaylandDesktop::WaylandDesktop(const char* displayName) : impl_(std::make_unique<Impl>(displayName)) {}
WaylandDesktop::~WaylandDesktop() = default;

bool WaylandDesktop::offered() const { return impl_->live(); }

void WaylandDesktop::setCloseWaitMs(int ms) { impl_->closeWaitMs = std::max(0, ms); }

void WaylandDesktop::yieldWhileWaiting(platform::EventLoop& events) { impl_->events = &events; }

HWND WaylandDesktop::GetDesktopWindow() { return ToplevelTable::kDesktop; }

HWND WaylandDesktop::GetWindow(HWND window, std::uint32_t relation) {
    if (window == 0) return 0;
    if (relation == GW_CHILD) {
        if (window != ToplevelTable::kDesktop) return 0;
        impl_->roundtrip();
        return impl_->table.first();
    }
    if (relation == GW_HWNDNEXT) return impl_->table.next(window);
    return 0;
}

int WaylandDesktop::GetWindowTextA(HWND window, char* buffer, int maxCount) {
    const auto* t = impl_->table.byHandle(window);
    return CopyWindowText(t != nullptr ? t->title : std::string(), buffer, maxCount);
}

HWND WaylandDesktop::FindWindowA(const char* className, const char* windowName) {
    impl_->roundtrip();
    return impl_->table.find(className, windowName);
}

int WaylandDesktop::GetClassNameA(HWND window, char* buffer, int maxCount) {
    const auto* t = impl_->table.byHandle(window);
    return CopyWindowText(t != nullptr ? t->appId : std::string(), buffer, maxCount);
}

std::uint32_t WaylandDesktop::GetWindowThreadProcessId(HWND window, std::uint32_t* processId) {
    const auto* t = impl_->table.byHandle(window);
    const std::uint32_t pid = t != nullptr ? t->processId : 0;
    if (processId != nullptr) *processId = pid;
    return pid;
}

bool WaylandDesktop::BringWindowToTop(HWND window) {
    void* key = impl_->protocolObject(window);
    if (key == nullptr || !impl_->source->activate(key, impl_->seat)) return false;
    return impl_->roundtrip();
}

std::intptr_t WaylandDesktop::SendMessageA(HWND window, std::uint32_t message, std::uintptr_t, std::intptr_t) {
    if (message != WM_CLOSE) return 0;
    void* key = impl_->protocolObject(window);
    if (key == nullptr) return 0;
    impl_->source->close(key);
    impl_->awaitClose(window);
    return 0;
}

}  // namespace korvalen::platform::wayland
