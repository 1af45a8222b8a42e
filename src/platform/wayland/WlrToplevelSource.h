#pragma once

#include <vector>

#include "platform/wayland/ToplevelSource.h"
#include "platform/wayland/ToplevelTable.h"

struct zwlr_foreign_toplevel_manager_v1;
struct zwlr_foreign_toplevel_handle_v1;

namespace korvalen::platform::wayland {

// The toplevels of wlroots-based compositors (their foreign-toplevel management protocol). It
// tells no process and no stacking: toplevels are walked newest first.
class WlrToplevelSource : public ToplevelSource {
public:
    explicit WlrToplevelSource(ToplevelTable& table);
    // Destroys its objects without a word to the compositor (the connection may be gone).
    ~WlrToplevelSource() override;

    static const char* interfaceName();

    void bind(wl_registry* registry, std::uint32_t name, std::uint32_t version) override;
    bool activate(void* key, wl_seat* seat) override;
    void close(void* key) override;
    void releaseClosed() override;

private:
    struct Events;

    ToplevelTable& table_;
    zwlr_foreign_toplevel_manager_v1* manager_ = nullptr;
    std::vector<zwlr_foreign_toplevel_handle_v1*> closed_;
};

}  // namespace korvalen::platform::wayland
