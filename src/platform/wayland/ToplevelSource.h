#pragma once

#include <cstdint>

struct wl_registry;
struct wl_seat;

namespace korvalen::platform::wayland {

// One compositor protocol that lists other clients' toplevels. It binds the compositor's global,
// keeps the ToplevelTable it was made for up to date as events come, and turns the desktop's
// requests into the protocol's. A toplevel is known by its protocol object (the table's key).
class ToplevelSource {
public:
    virtual ~ToplevelSource() = default;
    ToplevelSource() = default;
    ToplevelSource(const ToplevelSource&) = delete;
    ToplevelSource& operator=(const ToplevelSource&) = delete;

    // The global the registry offered under `name`, at most at `version`.
    virtual void bind(wl_registry* registry, std::uint32_t name, std::uint32_t version) = 0;
    // Called after each roundtrip: whether toplevels were asked for whose state has not come yet
    // (another roundtrip brings it).
    virtual bool moreToCome() { return false; }
    // Raise and focus; false when the protocol cannot (no seat where it needs one).
    virtual bool activate(void* key, wl_seat* seat) = 0;
    // Ask the toplevel's client to close it; it decides.
    virtual void close(void* key) = 0;
    // Destroys the objects of toplevels that closed; called once no listener runs.
    virtual void releaseClosed() = 0;
};

}  // namespace korvalen::platform::wayland
