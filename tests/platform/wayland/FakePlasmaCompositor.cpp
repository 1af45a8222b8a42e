/*
 * Runs a minimal Wayland server that offers only KDE Plasma's window-management global, on a Unix
 * socket in a temporary folder and an event-loop thread of its own. Test calls reach that thread
 * only through post, which queues a job under the mutex and writes the eventfd; onWake drains the
 * queue on the loop thread, so after construction the window list, the stack and the resources are
 * changed only there. run waits on a promise until its job has run and the clients have been
 * flushed. A client binding the global is told of every mapped window and the stacking, and the
 * window resources it makes record set_state and close requests into Asked.
 */
#include "FakePlasmaCompositor.h"

#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <wayland-server.h>

#include <QTemporaryDir>
#include <algorithm>
#include <atomic>
#include <cstring>
#include <future>
#include <list>
#include <map>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <utility>

#include "plasma-window-management-server-protocol.h"

namespace korvalen::platform::wayland {

struct FakePlasmaCompositor::Server {
    // One window the test mapped. Unmapped entries stay in the list, so a later get_window still
    // finds them and is told unmapped, and a std::list keeps each entry's address fixed while
    // others are added, which matters because window resources hold that address as user data.
    struct Mapped {
        Server* owner = nullptr;
        std::uint32_t id = 0;
        Window window;
        Asked asked;
        bool mapped = true;
        // Each resource made for this window while it was mapped, so unmap can tell each one;
        // onWindowResourceGone takes a resource out when it is destroyed.
        std::vector<wl_resource*> resources;
    };

    // The highest version clients may bind; each manager's own bound version then decides which
    // events it is sent.
    std::uint32_t version;
    QTemporaryDir folder;
    std::string socketPath;
    wl_display* display = nullptr;
    // An eventfd that post writes to, waking the blocking dispatch on the loop thread.
    int wake = -1;
    wl_event_source* wakeSource = nullptr;
    // Set only by the destructor and read by the loop thread between dispatches.
    std::atomic<bool> stop{false};
    std::mutex lock;
    std::vector<std::function<void()>> jobs;
    std::thread thread;

    std::list<Mapped> windows;
    std::vector<std::uint32_t> stack;  // bottom to top
    std::vector<wl_resource*> managers;
    // Ids start at 1 and only grow, so an id from a window unmapped earlier never names a later
    // one.
    std::uint32_t nextId = 1;

    // Window 3 becomes {fake-3}; onGetWindowByUuid matches names against this same form.
    static std::string uuid(std::uint32_t id) { return "{fake-" + std::to_string(id) + "}"; }

    Mapped* byId(std::uint32_t id) {
        const auto it = std::find_if(windows.begin(), windows.end(), [id](const Mapped& m) { return m.id == id; });
        return it == windows.end() ? nullptr : &*it;
    }

    // A manager bound at or above the version that brought window_with_uuid gets the id with its
    // uuid; an older one gets the id alone.
    static void announce(wl_resource* manager, const Mapped& m) {
        if (wl_resource_get_version(manager) >= ORG_KDE_PLASMA_WINDOW_MANAGEMENT_WINDOW_WITH_UUID_SINCE_VERSION) {
            org_kde_plasma_window_management_send_window_with_uuid(manager, m.id, uuid(m.id).c_str());
        } else {
            org_kde_plasma_window_management_send_window(manager, m.id);
        }
    }

    // Sends the stack bottom to top as an array of ids, as uuids joined by ';', or both, each only
    // where the manager's version has that event; for stack [1,3] the uuid form is
    // {fake-1};{fake-3}. Below both versions nothing is sent.
    void sendStacking(wl_resource* manager) {
        const int v = wl_resource_get_version(manager);
        if (v >= ORG_KDE_PLASMA_WINDOW_MANAGEMENT_STACKING_ORDER_CHANGED_SINCE_VERSION) {
            wl_array ids;
            wl_array_init(&ids);
            for (std::uint32_t id : stack) *static_cast<std::uint32_t*>(wl_array_add(&ids, sizeof id)) = id;
            org_kde_plasma_window_management_send_stacking_order_changed(manager, &ids);
            wl_array_release(&ids);
        }
        if (v >= ORG_KDE_PLASMA_WINDOW_MANAGEMENT_STACKING_ORDER_UUID_CHANGED_SINCE_VERSION) {
            std::string uuids;
            for (std::uint32_t id : stack) uuids += (uuids.empty() ? "" : ";") + uuid(id);
            org_kde_plasma_window_management_send_stacking_order_uuid_changed(manager, uuids.c_str());
        }
    }
    // Called after each change to stack, so every bound manager hears the new order.
    void restacked() {
        for (wl_resource* manager : managers) sendStacking(manager);
    }

    // A second unmap of the same window returns early and sends nothing again; the entry stays in
    // windows and only its place in stack goes.
    void unmap(Mapped& m) {
        if (!m.mapped) return;
        m.mapped = false;
        for (wl_resource* r : m.resources) org_kde_plasma_window_send_unmapped(r);
        stack.erase(std::remove(stack.begin(), stack.end(), m.id), stack.end());
        restacked();
    }

    // Requests on a window.
    static Mapped* of(wl_resource* resource) { return static_cast<Mapped*>(wl_resource_get_user_data(resource)); }
    // Records the request without applying it: the state the fake reports stays the same, and
    // Asked keeps the last flags and state and counts the calls.
    static void onSetState(wl_client*, wl_resource* resource, std::uint32_t flags, std::uint32_t state) {
        if (Mapped* m = of(resource)) {
            m->asked.stateFlags = flags;
            m->asked.state = state;
            ++m->asked.setStates;
        }
    }
    // Counts every close request, but unmaps only a window whose closesWhenAsked holds, which lets
    // a test have a window that stays open.
    static void onClose(wl_client*, wl_resource* resource) {
        Mapped* m = of(resource);
        if (m == nullptr) return;
        ++m->asked.closes;
        if (m->window.closesWhenAsked) m->owner->unmap(*m);
    }
    // Destroying the resource runs onWindowResourceGone.
    static void onDestroy(wl_client*, wl_resource* resource) { wl_resource_destroy(resource); }
    // Only what the desktop asks for; the others would not reach a fake of this kind.
    static constexpr struct org_kde_plasma_window_interface kWindowRequests {
        &onSetState, nullptr, nullptr, nullptr, &onClose, nullptr, nullptr, &onDestroy, nullptr, nullptr, nullptr,
            nullptr, nullptr, nullptr, nullptr
    };

    // Runs when a window resource is destroyed, so unmap never sends to a freed one. Resources
    // made for unknown or unmapped windows were never added, and the erase finds nothing.
    static void onWindowResourceGone(wl_resource* resource) {
        if (Mapped* m = of(resource)) {
            m->resources.erase(std::remove(m->resources.begin(), m->resources.end(), resource), m->resources.end());
        }
    }

    // Requests on the manager.
    static Server* server(wl_resource* resource) { return static_cast<Server*>(wl_resource_get_user_data(resource)); }
    // Show-desktop requests are accepted and ignored.
    static void onShowDesktop(wl_client*, wl_resource*, std::uint32_t) {}
    // The resource takes the manager's version. An unknown id (null) or an unmapped window is told
    // only unmapped; a mapped one is kept in resources and sent its title, app id, pid and state.
    // Where the version has initial_state, it ends the burst in both cases.
    static void makeWindow(wl_client* client, wl_resource* manager, std::uint32_t newId, Mapped* m) {
        wl_resource* r =
            wl_resource_create(client, &org_kde_plasma_window_interface, wl_resource_get_version(manager), newId);
        wl_resource_set_implementation(r, &kWindowRequests, m, &onWindowResourceGone);
        const int v = wl_resource_get_version(r);
        if (m == nullptr || !m->mapped) {
            org_kde_plasma_window_send_unmapped(r);
        } else {
            m->resources.push_back(r);
            org_kde_plasma_window_send_title_changed(r, m->window.title.c_str());
            org_kde_plasma_window_send_app_id_changed(r, m->window.appId.c_str());
            org_kde_plasma_window_send_pid_changed(r, m->window.pid);
            org_kde_plasma_window_send_state_changed(r, m->window.state);
        }
        if (v >= ORG_KDE_PLASMA_WINDOW_INITIAL_STATE_SINCE_VERSION) org_kde_plasma_window_send_initial_state(r);
    }
    static void onGetWindow(wl_client* client, wl_resource* manager, std::uint32_t newId, std::uint32_t id) {
        makeWindow(client, manager, newId, server(manager)->byId(id));
    }
    // Scans every window, mapped or not; with no match the resource gets null user data and is
    // told unmapped.
    static void onGetWindowByUuid(wl_client* client, wl_resource* manager, std::uint32_t newId, const char* name) {
        Server* s = server(manager);
        Mapped* found = nullptr;
        for (Mapped& m : s->windows) {
            if (uuid(m.id) == name) found = &m;
        }
        makeWindow(client, manager, newId, found);
    }
    static constexpr struct org_kde_plasma_window_management_interface kManagementRequests {
        &onShowDesktop, &onGetWindow, &onGetWindowByUuid
    };

    static void onManagerGone(wl_resource* resource) {
        auto& list = server(resource)->managers;
        list.erase(std::remove(list.begin(), list.end(), resource), list.end());
    }
    // Each new manager is told of every still-mapped window in map order, then the current
    // stacking.
    static void onBind(wl_client* client, void* data, std::uint32_t version, std::uint32_t id) {
        auto* s = static_cast<Server*>(data);
        wl_resource* manager =
            wl_resource_create(client, &org_kde_plasma_window_management_interface, static_cast<int>(version), id);
        wl_resource_set_implementation(manager, &kManagementRequests, s, &onManagerGone);
        s->managers.push_back(manager);
        for (const Mapped& m : s->windows) {
            if (m.mapped) announce(manager, m);
        }
        s->sendStacking(manager);
    }

    // Runs on the loop thread after post has written the eventfd. Reading resets the counter, so
    // several posts may be served by one wake; the queue is swapped out under the lock and run
    // outside it, so post is not held up while jobs run. A failed read runs nothing.
    static int onWake(int fd, std::uint32_t, void* data) {
        auto* s = static_cast<Server*>(data);
        std::uint64_t count = 0;
        if (::read(fd, &count, sizeof count) < 0) return 0;
        std::vector<std::function<void()>> pending;
        {
            const std::lock_guard<std::mutex> guard(s->lock);
            pending.swap(s->jobs);
        }
        for (auto& job : pending) job();
        return 0;
    }

    // The listening socket is bound at a path inside the temporary folder and handed to the
    // display, so socket() can give that full path; any failure on the way throws.
    explicit Server(std::uint32_t offered) : version(offered) {
        socketPath = folder.filePath(QStringLiteral("wayland-fake")).toStdString();
        display = wl_display_create();
        const int listening = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strncpy(address.sun_path, socketPath.c_str(), sizeof address.sun_path - 1);
        if (listening < 0 || ::bind(listening, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            ::listen(listening, 4) != 0 || wl_display_add_socket_fd(display, listening) != 0) {
            throw std::runtime_error("the fake compositor has no socket");
        }
        wl_global_create(display, &org_kde_plasma_window_management_interface, static_cast<int>(version), this,
                         &onBind);
        wake = ::eventfd(0, EFD_CLOEXEC);
        wakeSource = wl_event_loop_add_fd(wl_display_get_event_loop(display), wake, WL_EVENT_READABLE, &onWake, this);
        // Dispatch blocks with no timeout until a client or the eventfd is readable; the flush
        // after each pass sends the events that requests or jobs queued.
        thread = std::thread([this] {
            while (!stop) {
                wl_event_loop_dispatch(wl_display_get_event_loop(display), -1);
                wl_display_flush_clients(display);
            }
        });
    }
    ~Server() {
        // The loop sees the flag once woken (a job would take the queue, which may throw).
        stop = true;
        const std::uint64_t one = 1;
        while (::write(wake, &one, sizeof one) != sizeof one) {
        }
        // The display may be torn down from this thread only once the loop thread has ended.
        thread.join();
        wl_event_source_remove(wakeSource);
        // Clients go before the display, so resource destructors run while the server's lists
        // still exist.
        wl_display_destroy_clients(display);
        wl_display_destroy(display);
        ::close(wake);
    }
    Server(const Server&) = delete;
    Server& operator=(const Server&) = delete;

    // The job is queued before the write, so the wake it causes always finds it. A failed write
    // throws with the job still queued.
    void post(std::function<void()> job) {
        {
            const std::lock_guard<std::mutex> guard(lock);
            jobs.push_back(std::move(job));
        }
        const std::uint64_t one = 1;
        if (::write(wake, &one, sizeof one) < 0) throw std::runtime_error("the fake compositor cannot be woken");
    }
};

FakePlasmaCompositor::FakePlasmaCompositor(std::uint32_t version) : server_(std::make_unique<Server>(version)) {}
FakePlasmaCompositor::~FakePlasmaCompositor() = default;

std::string FakePlasmaCompositor::socket() const { return server_->socketPath; }

// The job and the promise are captured by reference; this frame waits until set_value, so both
// outlive the job's use, and the events the job caused have been flushed when the call returns.
void FakePlasmaCompositor::run(const std::function<void(Server&)>& job) {
    std::promise<void> done;
    server_->post([&] {
        job(*server_);
        wl_display_flush_clients(server_->display);
        done.set_value();
    });
    done.get_future().wait();
}

// Three maps in a row get ids 1, 2, 3 and leave stack [1,2,3]; each new window is announced to
// every bound manager before the new stacking is sent.
std::uint32_t FakePlasmaCompositor::map(const Window& window) {
    std::uint32_t id = 0;
    run([&](Server& s) {
        id = s.nextId++;
        s.windows.push_back(Server::Mapped{&s, id, window, {}, true, {}});
        s.stack.push_back(id);
        for (wl_resource* manager : s.managers) Server::announce(manager, s.windows.back());
        s.restacked();
    });
    return id;
}

void FakePlasmaCompositor::unmap(std::uint32_t id) {
    run([&](Server& s) {
        if (auto* m = s.byId(id)) s.unmap(*m);
    });
}

// Rotating moves the id to the end, the top, and keeps the others in order: [1,2,3] with 1 raised
// becomes [2,3,1]. An id not in the stack changes and sends nothing.
void FakePlasmaCompositor::raise(std::uint32_t id) {
    run([&](Server& s) {
        auto& stack = s.stack;
        const auto it = std::find(stack.begin(), stack.end(), id);
        if (it == stack.end()) return;
        std::rotate(it, it + 1, stack.end());
        s.restacked();
    });
}

// An unknown id gives the defaults, all zero.
FakePlasmaCompositor::Asked FakePlasmaCompositor::asked(std::uint32_t id) {
    Asked result;
    run([&](Server& s) {
        if (auto* m = s.byId(id)) result = m->asked;
    });
    return result;
}

}  // namespace korvalen::platform::wayland
