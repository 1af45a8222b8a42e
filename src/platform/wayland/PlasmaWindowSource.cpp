/*
 * Keeps a ToplevelTable in step with KDE Plasma's window-management protocol. bind() attaches the
 * management listener, and each window the compositor announces goes through track(). track() adds
 * the window to the table, records its name (a number, or a uuid on newer versions) and attaches
 * the per-window listener whose events fill in title, app id, state, parent and process. Stacking
 * orders arrive as names, and applyStacking() maps them to protocol objects for
 * ToplevelTable::restack. Unmapped windows leave the table at once, but their proxies wait in
 * closed_ until releaseClosed(), so none is destroyed from inside its own event handler.
 */
#include "platform/wayland/PlasmaWindowSource.h"

#include <wayland-client.h>

#include <algorithm>
#include <utility>

#include "plasma-window-management-client-protocol.h"
#include "text/Cp1252.h"

namespace korvalen::platform::wayland {
namespace {

// The newest version this client knows every event of.
constexpr std::uint32_t kManagementVersion = 16;
// From these versions on: the initial state is marked done; windows are named by uuid.
constexpr std::uint32_t kInitialStateSince = ORG_KDE_PLASMA_WINDOW_INITIAL_STATE_SINCE_VERSION;
constexpr std::uint32_t kUuidSince = ORG_KDE_PLASMA_WINDOW_MANAGEMENT_WINDOW_WITH_UUID_SINCE_VERSION;
constexpr std::uint32_t kDestroySince = ORG_KDE_PLASMA_WINDOW_DESTROY_SINCE_VERSION;

// A null string becomes empty text before conversion, so such an event clears the field rather
// than passing null on.
std::string utf8ToCp1252(const char* text) { return text::utf8ToCp1252(text != nullptr ? text : ""); }

}  // namespace

struct PlasmaWindowSource::Events {
    using Window = org_kde_plasma_window;
    using Management = org_kde_plasma_window_management;

    static PlasmaWindowSource* self(void* data) { return static_cast<PlasmaWindowSource*>(data); }
    // Null for a window the table no longer lists (removed on unmapping), which is why every
    // property handler checks before writing.
    static ToplevelTable::Toplevel* toplevel(void* data, Window* window) { return self(data)->table_.byKey(window); }

    static void onShowDesktop(void*, Management*, std::uint32_t) {}
    static void onWindow(void* data, Management* management, std::uint32_t id) {
        // From the uuid versions on, the same window comes again with its uuid.
        if (self(data)->namedByUuid()) return;
        // Numeric ids are turned into decimal strings so that numeric and uuid names share names_
        // and stacking_.
        self(data)->track(org_kde_plasma_window_management_get_window(management, id), std::to_string(id));
    }
    static void onStackingOrder(void* data, Management*, wl_array* ids) {
        // A numeric order is ignored once windows are named by uuid, since none of its names would
        // match names_.
        if (self(data)->namedByUuid() || ids == nullptr) return;
        std::vector<std::string> order;
        const auto* values = static_cast<const std::uint32_t*>(ids->data);
        // The wl_array size is in bytes, so 12 bytes give three ids.
        for (std::size_t k = 0; k < ids->size / sizeof(std::uint32_t); ++k) order.push_back(std::to_string(values[k]));
        self(data)->stacking_ = std::move(order);
        self(data)->applyStacking();
    }
    static void onStackingOrderUuid(void* data, Management*, const char* uuids) {
        if (!self(data)->namedByUuid() || uuids == nullptr) return;
        std::vector<std::string> order;
        const std::string all(uuids);
        // Splits on ';' and drops empty pieces: "a;;b;" gives "a" and "b". The loop runs while
        // start <= size so the piece after the last ';' is kept; a failed find is clamped to size,
        // and start then passes size to end the loop.
        for (std::size_t start = 0; start <= all.size();) {
            const std::size_t end = std::min(all.find(';', start), all.size());
            if (end > start) order.push_back(all.substr(start, end - start));
            start = end + 1;
        }
        // The whole order is replaced. It is applied now and again on each track(), so windows
        // announced after it take their place once they are named.
        self(data)->stacking_ = std::move(order);
        self(data)->applyStacking();
    }
    static void onWindowWithUuid(void* data, Management* management, std::uint32_t, const char* uuid) {
        if (uuid == nullptr) return;
        self(data)->track(org_kde_plasma_window_management_get_window_by_uuid(management, uuid), uuid);
    }
    // Positional aggregate: each handler must sit in the slot of the protocol event it handles.
    static constexpr org_kde_plasma_window_management_listener kManagementListener{
        &onShowDesktop, &onWindow, &onStackingOrder, &onStackingOrderUuid, &onWindowWithUuid};

    static void onTitle(void* data, Window* window, const char* title) {
        if (auto* t = toplevel(data, window)) t->title = utf8ToCp1252(title);
    }
    static void onAppId(void* data, Window* window, const char* appId) {
        if (auto* t = toplevel(data, window)) t->appId = utf8ToCp1252(appId);
    }
    static void onState(void* data, Window* window, std::uint32_t flags) {
        auto* t = toplevel(data, window);
        if (t == nullptr) return;
        // Both fields are recomputed from this event's flags alone, so a flag missing here clears
        // the field.
        t->activated = (flags & ORG_KDE_PLASMA_WINDOW_MANAGEMENT_STATE_ACTIVE) != 0;
        t->minimized = (flags & ORG_KDE_PLASMA_WINDOW_MANAGEMENT_STATE_MINIMIZED) != 0;
    }
    static void onVirtualDesktop(void*, Window*, std::int32_t) {}
    static void onThemedIconName(void*, Window*, const char*) {}
    // Also dropped from awaited_, so moreToCome() does not wait for an initial state that will
    // never come. The proxy itself is only queued for releaseClosed().
    static void onUnmapped(void* data, Window* window) {
        auto* s = self(data);
        s->table_.remove(window);
        s->names_.erase(window);
        s->awaited_.erase(window);
        s->closed_.push_back(window);
    }
    static void onInitialState(void* data, Window* window) { self(data)->awaited_.erase(window); }
    static void onParent(void* data, Window* window, Window* parent) {
        if (auto* t = toplevel(data, window)) t->parent = parent;
    }
    static void onGeometry(void*, Window*, std::int32_t, std::int32_t, std::uint32_t, std::uint32_t) {}
    static void onIcon(void*, Window*) {}
    static void onPid(void* data, Window* window, std::uint32_t pid) {
        if (auto* t = toplevel(data, window)) t->processId = pid;
    }
    static void onString(void*, Window*, const char*) {}
    static void onApplicationMenu(void*, Window*, const char*, const char*) {}
    // The ignored string events share onString; slot order must still match the protocol's event
    // order.
    static constexpr org_kde_plasma_window_listener kWindowListener{
        &onTitle,    &onAppId,        &onState,  &onVirtualDesktop,  &onThemedIconName,
        &onUnmapped, &onInitialState, &onParent, &onGeometry,        &onIcon,
        &onPid,      &onString,       &onString, &onApplicationMenu, &onString,
        &onString,   &onString};
};

PlasmaWindowSource::PlasmaWindowSource(ToplevelTable& table) : table_(table) {}

PlasmaWindowSource::~PlasmaWindowSource() {
    // Destroying a proxy sends nothing.
    for (auto* window : closed_) wl_proxy_destroy(reinterpret_cast<wl_proxy*>(window));
    // Tracked windows are taken out of the table as well, so it keeps no key to a destroyed proxy;
    // windows in closed_ have already left it.
    for (auto& [window, name] : names_) {
        table_.remove(window);
        wl_proxy_destroy(reinterpret_cast<wl_proxy*>(window));
    }
    if (manager_ != nullptr) wl_proxy_destroy(reinterpret_cast<wl_proxy*>(manager_));
}

const char* PlasmaWindowSource::interfaceName() { return org_kde_plasma_window_management_interface.name; }

void PlasmaWindowSource::bind(wl_registry* registry, std::uint32_t name, std::uint32_t version) {
    // version_ is the lower of the offered version and kManagementVersion; it decides naming,
    // initial-state marking and how proxies are released.
    version_ = std::min(version, kManagementVersion);
    manager_ = static_cast<org_kde_plasma_window_management*>(
        wl_registry_bind(registry, name, &org_kde_plasma_window_management_interface, version_));
    org_kde_plasma_window_management_add_listener(manager_, &Events::kManagementListener, this);
}

bool PlasmaWindowSource::namedByUuid() const { return version_ >= kUuidSince; }

void PlasmaWindowSource::track(org_kde_plasma_window* window, std::string name) {
    // A key already listed keeps its handle, and emplace keeps its first name.
    table_.add(window);
    names_.emplace(window, std::move(name));
    if (version_ >= kInitialStateSince) {
        awaited_.insert(window);
    } else {
        // No initial-state event exists at this version, so moreToCome() asks for exactly one more
        // roundtrip instead.
        askedUnmarked_ = true;
    }
    org_kde_plasma_window_add_listener(window, &Events::kWindowListener, this);
    // Re-applied so the new window takes its place if the last known order named it.
    applyStacking();
}

void PlasmaWindowSource::applyStacking() {
    if (!stacking_) return;
    std::unordered_map<std::string, void*> byName;
    // A reverse map is rebuilt on each call. Names the order gives but names_ lacks are skipped,
    // so restack only receives tracked keys.
    for (const auto& [window, name] : names_) byName.emplace(name, window);
    std::vector<void*> order;
    for (const std::string& name : *stacking_) {
        if (const auto it = byName.find(name); it != byName.end()) order.push_back(it->second);
    }
    table_.restack(order);
}

bool PlasmaWindowSource::moreToCome() {
    const bool more = !awaited_.empty() || askedUnmarked_;
    // The flag is reset once read, so it costs a single extra roundtrip. awaited_ persists until
    // each window's initial state or unmap arrives.
    askedUnmarked_ = false;
    return more;
}

bool PlasmaWindowSource::activate(void* key, wl_seat*) {
    // Active, and shown if it was minimised.
    org_kde_plasma_window_set_state(
        static_cast<org_kde_plasma_window*>(key),
        ORG_KDE_PLASMA_WINDOW_MANAGEMENT_STATE_ACTIVE | ORG_KDE_PLASMA_WINDOW_MANAGEMENT_STATE_MINIMIZED,
        ORG_KDE_PLASMA_WINDOW_MANAGEMENT_STATE_ACTIVE);
    // The seat is not used, and the request is always reported as sent.
    return true;
}

void PlasmaWindowSource::close(void* key) { org_kde_plasma_window_close(static_cast<org_kde_plasma_window*>(key)); }

void PlasmaWindowSource::releaseClosed() {
    for (auto* window : closed_) {
        if (version_ >= kDestroySince) {
            // From kDestroySince on, the compositor is told as well; before that, only the
            // client-side proxy is freed.
            org_kde_plasma_window_destroy(window);
        } else {
            wl_proxy_destroy(reinterpret_cast<wl_proxy*>(window));
        }
    }
    closed_.clear();
}

}  // namespace korvalen::platform::wayland
