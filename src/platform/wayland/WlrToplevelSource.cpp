/*
 * Tracks the compositor's toplevel windows through the wlroots foreign-toplevel protocol and keeps
 * them in a shared ToplevelTable keyed by handle pointer. bind creates the manager and attaches
 * the manager listener. Each handle the manager announces is added to the table and gets its own
 * listener, whose events fill in title, app id, state and parent. A closed handle leaves the table
 * at once, but its proxy waits in closed_ until releaseClosed destroys it; the destructor drops
 * whatever handles and manager remain.
 */
#include "platform/wayland/WlrToplevelSource.h"

#include <wayland-client.h>

#include <algorithm>

#include "text/Cp1252.h"
#include "wlr-foreign-toplevel-management-unstable-v1-client-protocol.h"

namespace korvalen::platform::wayland {
namespace {

// The protocol version this client speaks: 3 tells which toplevel a dialog belongs to.
constexpr std::uint32_t kManagerVersion = 3;

}  // namespace

// Static callbacks for libwayland; every data pointer is the WlrToplevelSource passed to
// add_listener in bind and onToplevel.
struct WlrToplevelSource::Events {
    static ToplevelTable::Toplevel* toplevel(void* data, zwlr_foreign_toplevel_handle_v1* handle) {
        return static_cast<WlrToplevelSource*>(data)->table_.byKey(handle);
    }

    static void onToplevel(void* data, zwlr_foreign_toplevel_manager_v1*, zwlr_foreign_toplevel_handle_v1* handle) {
        // Added before its listener is attached, so the handle's first title or state event
        // already finds its entry.
        static_cast<WlrToplevelSource*>(data)->table_.add(handle);
        zwlr_foreign_toplevel_handle_v1_add_listener(handle, &kToplevelListener, data);
    }
    static void onFinished(void* data, zwlr_foreign_toplevel_manager_v1*) {
        // The compositor announces no more toplevels; those listed stay until they close.
        auto* self = static_cast<WlrToplevelSource*>(data);
        wl_proxy_destroy(reinterpret_cast<wl_proxy*>(self->manager_));
        self->manager_ = nullptr;
    }
    static constexpr zwlr_foreign_toplevel_manager_v1_listener kManagerListener{&onToplevel, &onFinished};

    static void onTitle(void* data, zwlr_foreign_toplevel_handle_v1* handle, const char* title) {
        // A null title is read as empty; the stored text is Windows-1252, converted from the
        // protocol's UTF-8.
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
        // Each state event carries the full set, so both flags are cleared first; an array of 8
        // bytes, for example, holds two values, and any other state such as maximized is ignored.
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
        auto* self = static_cast<WlrToplevelSource*>(data);
        self->table_.remove(handle);
        // Kept, not destroyed here, until releaseClosed; the table no longer holds it, so later
        // events for it are dropped by toplevel().
        self->closed_.push_back(handle);
    }
    static void onParent(void* data, zwlr_foreign_toplevel_handle_v1* handle, zwlr_foreign_toplevel_handle_v1* parent) {
        if (auto* t = toplevel(data, handle)) t->parent = parent;
    }
    static constexpr zwlr_foreign_toplevel_handle_v1_listener kToplevelListener{
        &onTitle, &onAppId, &onOutputEnter, &onOutputLeave, &onState, &onDone, &onClosed, &onParent};
};

WlrToplevelSource::WlrToplevelSource(ToplevelTable& table) : table_(table) {}

WlrToplevelSource::~WlrToplevelSource() {
    // Destroying a proxy sends nothing.
    releaseClosed();
    for (void* key : table_.keys()) {
        table_.remove(key);
        wl_proxy_destroy(static_cast<wl_proxy*>(key));
    }
    if (manager_ != nullptr) wl_proxy_destroy(reinterpret_cast<wl_proxy*>(manager_));
}

const char* WlrToplevelSource::interfaceName() { return zwlr_foreign_toplevel_manager_v1_interface.name; }

void WlrToplevelSource::bind(wl_registry* registry, std::uint32_t name, std::uint32_t version) {
    manager_ = static_cast<zwlr_foreign_toplevel_manager_v1*>(wl_registry_bind(
        registry, name, &zwlr_foreign_toplevel_manager_v1_interface, std::min(version, kManagerVersion)));
    zwlr_foreign_toplevel_manager_v1_add_listener(manager_, &Events::kManagerListener, this);
}

bool WlrToplevelSource::activate(void* key, wl_seat* seat) {
    // Activation needs a seat; without one nothing is sent.
    if (seat == nullptr) return false;
    zwlr_foreign_toplevel_handle_v1_activate(static_cast<zwlr_foreign_toplevel_handle_v1*>(key), seat);
    return true;
}

void WlrToplevelSource::close(void* key) {
    zwlr_foreign_toplevel_handle_v1_close(static_cast<zwlr_foreign_toplevel_handle_v1*>(key));
}

void WlrToplevelSource::releaseClosed() {
    for (auto* handle : closed_) zwlr_foreign_toplevel_handle_v1_destroy(handle);
    closed_.clear();
}

}  // namespace korvalen::platform::wayland
