#pragma once

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/wayland/ToplevelSource.h"
#include "platform/wayland/ToplevelTable.h"

struct org_kde_plasma_window_management;
struct org_kde_plasma_window;

namespace korvalen::platform::wayland {

// The windows of KDE Plasma's compositor (its window-management protocol): with the process each
// belongs to and, where the compositor tells it, their stacking order (else newest first).
class PlasmaWindowSource : public ToplevelSource {
public:
    explicit PlasmaWindowSource(ToplevelTable& table);
    // Destroys its objects without a word to the compositor (the connection may be gone).
    ~PlasmaWindowSource() override;

    static const char* interfaceName();

    void bind(wl_registry* registry, std::uint32_t name, std::uint32_t version) override;
    bool moreToCome() override;
    bool activate(void* key, wl_seat* seat) override;
    void close(void* key) override;
    void releaseClosed() override;

private:
    struct Events;

    // Windows are named by a uuid from version 13 on, by a number before.
    bool namedByUuid() const;
    void track(org_kde_plasma_window* window, std::string name);
    void applyStacking();

    ToplevelTable& table_;
    org_kde_plasma_window_management* manager_ = nullptr;
    std::uint32_t version_ = 0;
    std::unordered_map<org_kde_plasma_window*, std::string> names_;
    // The last stacking order the compositor told, bottom to top, by window name.
    std::optional<std::vector<std::string>> stacking_;
    // Asked for, their initial state still to come.
    std::set<org_kde_plasma_window*> awaited_;
    // Asked for at a version that does not mark the initial state done: the next roundtrip brings it.
    bool askedUnmarked_ = false;
    std::vector<org_kde_plasma_window*> closed_;
};

}  // namespace korvalen::platform::wayland
