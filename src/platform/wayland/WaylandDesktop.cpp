#include "platform/wayland/WaylandDesktop.h"

#include <poll.h>
#include <wayland-client.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <string>
#include <vector>

#include "platform/wayland/ToplevelTable.h"
#include "text/Cp1252.h"
#include "wlr-foreign-toplevel-management-unstable-v1-client-protocol.h"

namespace korvalen::platform::wayland {
namespace {

// The protocol versions this client speaks: 3 tells which toplevel a dialog belongs to.
constexpr std::uint32_t kManagerVersion = 3;
constexpr std::uint32_t kSeatVersion = 1;

// How long a wait for a closing toplevel rests between looks when the user interface has nothing to do.
constexpr int kPauseMs = 15;

}  // namespace

struct WaylandDesktop::Impl {
    wl_display* display = nullptr;
    wl_registry* registry = nullptr;
    zwlr_foreign_toplevel_manager_v1* manager = nullptr;
    wl_seat* seat = nullptr;
    ToplevelTable table;
    // Protocol objects of toplevels that have closed, destroyed once no listener runs for them.
    std::vector<zwlr_foreign_toplevel_handle_v1*> closed;
    int closeWaitMs = 5000;
    platform::EventLoop* events = nullptr;

    explicit Impl(const char* displayName) {
        display = wl_display_connect(displayName);
        if (display == nullptr) return;
        registry = wl_display_get_registry(display);
        wl_registry_add_listener(registry, &kRegistryListener, this);
        // The globals, then the toplevels already shown and their properties.
        if (wl_display_roundtrip(display) < 0 || manager == nullptr || wl_display_roundtrip(display) < 0) {
            disconnect();
        }
    }
    ~Impl() { disconnect(); }
    Impl(const Impl&) = delete;
    Impl& operator=(const Impl&) = delete;

    void disconnect() {
        if (display == nullptr) return;
        // Proxies outlive their connection unless destroyed; destroying them sends nothing.
        releaseClosed();
        for (void* key : table.keys()) {
            wl_proxy_destroy(static_cast<wl_proxy*>(key));
        }
        table = ToplevelTable();
        if (manager != nullptr) wl_proxy_destroy(reinterpret_cast<wl_proxy*>(manager));
        if (seat != nullptr) wl_seat_destroy(seat);
        if (registry != nullptr) wl_registry_destroy(registry);
        wl_display_disconnect(display);
        display = nullptr;
        manager = nullptr;
        seat = nullptr;
        registry = nullptr;
        closed.clear();
    }

    // Connected to a compositor that offered the protocol (the constructor lets go of any other).
    bool live() const { return display != nullptr; }

    // Handles what the compositor has sent meanwhile, without waiting; false once the connection
    // has failed.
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
        releaseClosed();
        return true;
    }

    // Everything sent before now has been answered and handled.
    bool roundtrip() {
        if (!live()) return false;
        if (wl_display_roundtrip(display) < 0) return fail();
        releaseClosed();
        return true;
    }

    // A compositor gone or a protocol error: an empty desktop from now on.
    bool fail() {
        disconnect();
        return false;
    }

    void releaseClosed() {
        for (auto* handle : closed) zwlr_foreign_toplevel_handle_v1_destroy(handle);
        closed.clear();
    }

    static void onGlobal(void* data, wl_registry* registry, std::uint32_t name, const char* interface,
                         std::uint32_t version) {
        auto* self = static_cast<Impl*>(data);
        if (std::strcmp(interface, zwlr_foreign_toplevel_manager_v1_interface.name) == 0 && self->manager == nullptr) {
            self->manager = static_cast<zwlr_foreign_toplevel_manager_v1*>(wl_registry_bind(
                registry, name, &zwlr_foreign_toplevel_manager_v1_interface, std::min(version, kManagerVersion)));
            zwlr_foreign_toplevel_manager_v1_add_listener(self->manager, &kManagerListener, self);
        } else if (std::strcmp(interface, wl_seat_interface.name) == 0 && self->seat == nullptr) {
            self->seat = static_cast<wl_seat*>(
                wl_registry_bind(registry, name, &wl_seat_interface, std::min(version, kSeatVersion)));
        }
    }
    static void onGlobalRemove(void*, wl_registry*, std::uint32_t) {}
    static constexpr wl_registry_listener kRegistryListener{&onGlobal, &onGlobalRemove};

    static void onToplevel(void* data, zwlr_foreign_toplevel_manager_v1*, zwlr_foreign_toplevel_handle_v1* handle) {
        auto* self = static_cast<Impl*>(data);
        self->table.add(handle);
        zwlr_foreign_toplevel_handle_v1_add_listener(handle, &kToplevelListener, self);
    }
    static void onFinished(void* data, zwlr_foreign_toplevel_manager_v1*) {
        // The compositor announces no more toplevels; those listed stay until they close.
        auto* self = static_cast<Impl*>(data);
        wl_proxy_destroy(reinterpret_cast<wl_proxy*>(self->manager));
        self->manager = nullptr;
    }
    static constexpr zwlr_foreign_toplevel_manager_v1_listener kManagerListener{&onToplevel, &onFinished};

    static ToplevelTable::Toplevel* toplevel(void* data, zwlr_foreign_toplevel_handle_v1* handle) {
        return static_cast<Impl*>(data)->table.byKey(handle);
    }
    static void onTitle(void* data, zwlr_foreign_toplevel_handle_v1* handle, const char* title) {
        if (auto* t = toplevel(data, handle)) t->title = text::utf8ToCp1252(title != nullptr ? title : "");
    }
    static void onAppId(void* data, zwlr_foreign_toplevel_handle_v1* handle, const char* appId) {
        if (auto* t = toplevel(data, handle)) t->appId = text::utf8ToCp1252(appId != nullptr ? appId : "");
    }
    static void onOutputEnter(void*, zwlr_foreign_toplevel_handle_v1*, wl_output*) {}
    static void onOutputLeave(void*, zwlr_foreign_toplevel_handle_v1*, wl_output*) {}
    static void onState(void* data, zwlr_foreign_toplevel_handle_v1* handle, wl_array* states) {
        auto* t = toplevel(data, handle);
        if (t == nullptr || states == nullptr) return;
        t->minimized = false;
        t->activated = false;
        const auto* values = static_cast<const std::uint32_t*>(states->data);
        for (std::size_t k = 0; k < states->size / sizeof(std::uint32_t); ++k) {
            if (values[k] == ZWLR_FOREIGN_TOPLEVEL_HANDLE_V1_STATE_MINIMIZED) t->minimized = true;
            if (values[k] == ZWLR_FOREIGN_TOPLEVEL_HANDLE_V1_STATE_ACTIVATED) t->activated = true;
        }
    }
    static void onDone(void*, zwlr_foreign_toplevel_handle_v1*) {}
    static void onClosed(void* data, zwlr_foreign_toplevel_handle_v1* handle) {
        auto* self = static_cast<Impl*>(data);
        self->table.remove(handle);
        self->closed.push_back(handle);
    }
    static void onParent(void* data, zwlr_foreign_toplevel_handle_v1* handle, zwlr_foreign_toplevel_handle_v1* parent) {
        if (auto* t = toplevel(data, handle)) t->parent = parent;
    }
    static constexpr zwlr_foreign_toplevel_handle_v1_listener kToplevelListener{
        &onTitle, &onAppId, &onOutputEnter, &onOutputLeave, &onState, &onDone, &onClosed, &onParent};

    zwlr_foreign_toplevel_handle_v1* protocolObject(HWND window) {
        const auto* t = table.byHandle(window);
        return t == nullptr ? nullptr : static_cast<zwlr_foreign_toplevel_handle_v1*>(t->key);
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

std::uint32_t WaylandDesktop::GetWindowThreadProcessId(HWND, std::uint32_t* processId) {
    if (processId != nullptr) *processId = 0;
    return 0;
}

bool WaylandDesktop::BringWindowToTop(HWND window) {
    auto* handle = impl_->protocolObject(window);
    if (handle == nullptr || impl_->seat == nullptr) return false;
    zwlr_foreign_toplevel_handle_v1_activate(handle, impl_->seat);
    return impl_->roundtrip();
}

std::intptr_t WaylandDesktop::SendMessageA(HWND window, std::uint32_t message, std::uintptr_t, std::intptr_t) {
    if (message != WM_CLOSE) return 0;
    auto* handle = impl_->protocolObject(window);
    if (handle == nullptr) return 0;
    zwlr_foreign_toplevel_handle_v1_close(handle);
    impl_->awaitClose(window);
    return 0;
}

}  // namespace korvalen::platform::wayland
