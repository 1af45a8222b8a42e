// A native Wayland window for the desktop service's tests: an xdg-shell toplevel with the title and
// app id given on the command line, drawn once in grey, that ends its process when the compositor
// asks it to close, or with "ignores-close" stays. It writes a line to standard output whenever the
// compositor makes it active or inactive ("active", "inactive").
//   WaylandTestWindow TITLE APP-ID [ignores-close]
#include <sys/mman.h>
#include <unistd.h>
#include <wayland-client.h>

#include <cstdint>
#include <cstdio>
#include <cstring>

#include "xdg-shell-client-protocol.h"

namespace {

// One buffer of 120 by 80 pixels at 4 bytes each: a 480-byte stride and 38400 bytes in all.
constexpr int kWidth = 120;
constexpr int kHeight = 80;

// State shared by every listener through its data pointer: configured lets main draw for the first
// time, closeAsked ends the main loop, and active holds the last state so that only changes are
// printed.
struct Window {
    wl_compositor* compositor = nullptr;
    wl_shm* shm = nullptr;
    xdg_wm_base* shell = nullptr;
    wl_surface* surface = nullptr;
    bool configured = false;
    bool closeAsked = false;
    bool active = false;
};

// Answers the shell's ping with the same serial, which shows the compositor that the client is
// still responding.
void onPing(void*, xdg_wm_base* shell, std::uint32_t serial) { xdg_wm_base_pong(shell, serial); }
constexpr xdg_wm_base_listener kShellListener{&onPing};

// Binds at version 1 only the three globals this window needs and ignores the rest; the shell
// listener is added at once so that pings are answered from the start.
void onGlobal(void* data, wl_registry* registry, std::uint32_t name, const char* interface, std::uint32_t) {
    auto* w = static_cast<Window*>(data);
    if (std::strcmp(interface, wl_compositor_interface.name) == 0) {
        w->compositor = static_cast<wl_compositor*>(wl_registry_bind(registry, name, &wl_compositor_interface, 1));
    } else if (std::strcmp(interface, wl_shm_interface.name) == 0) {
        w->shm = static_cast<wl_shm*>(wl_registry_bind(registry, name, &wl_shm_interface, 1));
    } else if (std::strcmp(interface, xdg_wm_base_interface.name) == 0) {
        w->shell = static_cast<xdg_wm_base*>(wl_registry_bind(registry, name, &xdg_wm_base_interface, 1));
        xdg_wm_base_add_listener(w->shell, &kShellListener, w);
    }
}
void onGlobalRemove(void*, wl_registry*, std::uint32_t) {}
constexpr wl_registry_listener kRegistryListener{&onGlobal, &onGlobalRemove};

// Each configure must be acknowledged with its serial; the flag lets main stop waiting after the
// first one.
void onSurfaceConfigure(void* data, xdg_surface* surface, std::uint32_t serial) {
    xdg_surface_ack_configure(surface, serial);
    static_cast<Window*>(data)->configured = true;
}
constexpr xdg_surface_listener kSurfaceListener{&onSurfaceConfigure};

// The states array holds 32-bit values, so its byte size divided by 4 gives their count (8 bytes
// means two states); a line is printed only when the activated state changes, and stdout is
// flushed so that a reader on a pipe sees it at once.
void onToplevelConfigure(void* data, xdg_toplevel*, std::int32_t, std::int32_t, wl_array* states) {
    auto* w = static_cast<Window*>(data);
    bool active = false;
    const auto* values = static_cast<const std::uint32_t*>(states->data);
    for (std::size_t k = 0; k < states->size / sizeof(std::uint32_t); ++k) {
        if (values[k] == XDG_TOPLEVEL_STATE_ACTIVATED) active = true;
    }
    if (active != w->active) {
        w->active = active;
        std::printf("%s\n", active ? "active" : "inactive");
        std::fflush(stdout);
    }
}
// Only records the request; main decides whether to end.
void onToplevelClose(void* data, xdg_toplevel*) { static_cast<Window*>(data)->closeAsked = true; }
// Sent only to clients of later versions than the one bound.
void onToplevelBounds(void*, xdg_toplevel*, std::int32_t, std::int32_t) {}
void onToplevelCapabilities(void*, xdg_toplevel*, wl_array*) {}
constexpr xdg_toplevel_listener kToplevelListener{&onToplevelConfigure, &onToplevelClose, &onToplevelBounds,
                                                  &onToplevelCapabilities};

// Fills a memfd of the buffer's size with 0xC0 in every byte and wraps it in an XRGB8888 buffer;
// the mapping, the pool and the fd can all go once the buffer exists, because the buffer keeps the
// shared memory alive. Any failure before the pool is made returns null.
wl_buffer* greyBuffer(wl_shm* shm) {
    const int stride = kWidth * 4;
    const int size = stride * kHeight;
    const int fd = memfd_create("korvalen-test-window", MFD_CLOEXEC);
    if (fd < 0 || ftruncate(fd, size) != 0) return nullptr;
    void* pixels = mmap(nullptr, static_cast<std::size_t>(size), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (pixels == MAP_FAILED) return nullptr;
    std::memset(pixels, 0xC0, static_cast<std::size_t>(size));
    munmap(pixels, static_cast<std::size_t>(size));
    wl_shm_pool* pool = wl_shm_create_pool(shm, fd, size);
    wl_buffer* buffer = wl_shm_pool_create_buffer(pool, 0, kWidth, kHeight, stride, WL_SHM_FORMAT_XRGB8888);
    wl_shm_pool_destroy(pool);
    close(fd);
    return buffer;
}

}  // namespace

int main(int argc, char** argv) {
    // Wrong argument counts exit with 2 after printing the usage line; any fourth argument other
    // than "ignores-close" is accepted and has no effect.
    if (argc < 3 || argc > 4) {
        std::fprintf(stderr, "usage: %s TITLE APP-ID [ignores-close]\n", argv[0]);
        return 2;
    }
    const bool ignoresClose = argc == 4 && std::strcmp(argv[3], "ignores-close") == 0;
    // A null name connects to the display named by the environment.
    wl_display* display = wl_display_connect(nullptr);
    if (display == nullptr) {
        std::fprintf(stderr, "no Wayland display\n");
        return 1;
    }
    Window w;
    wl_registry_add_listener(wl_display_get_registry(display), &kRegistryListener, &w);
    // One roundtrip makes the registry announce every global before the three are checked.
    wl_display_roundtrip(display);
    if (w.compositor == nullptr || w.shm == nullptr || w.shell == nullptr) {
        std::fprintf(stderr, "the compositor lacks a global this window needs\n");
        return 1;
    }
    w.surface = wl_compositor_create_surface(w.compositor);
    xdg_surface* shellSurface = xdg_wm_base_get_xdg_surface(w.shell, w.surface);
    xdg_surface_add_listener(shellSurface, &kSurfaceListener, &w);
    xdg_toplevel* toplevel = xdg_surface_get_toplevel(shellSurface);
    xdg_toplevel_add_listener(toplevel, &kToplevelListener, &w);
    xdg_toplevel_set_title(toplevel, argv[1]);
    xdg_toplevel_set_app_id(toplevel, argv[2]);
    // The first commit, with no buffer attached, asks for the initial configure; the loop
    // dispatches until it arrives or the connection fails.
    wl_surface_commit(w.surface);
    while (!w.configured && wl_display_dispatch(display) >= 0) {
    }
    // A toplevel is shown, and listed, once it has content.
    wl_surface_attach(w.surface, greyBuffer(w.shm), 0, 0);
    wl_surface_commit(w.surface);
    // With ignores-close the loop runs until dispatching fails, which happens when the connection
    // ends.
    while ((ignoresClose || !w.closeAsked) && wl_display_dispatch(display) >= 0) {
    }
    wl_display_disconnect(display);
    return 0;
}
