#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/Desktop.h"

namespace korvalen::platform::wayland {

// The toplevels a compositor has announced, each under a window handle of its own. A handle is
// given once and never again for as long as the table lives, so a handle the user still sees in a
// list names the toplevel it was listed for or none, never a newer one. The table knows nothing of
// the protocol: a toplevel is known to it by an opaque key (the protocol object).
class ToplevelTable {
public:
    struct Toplevel {
        void* key = nullptr;
        HWND handle = 0;
        std::string title;  // Windows-1252
        std::string appId;  // Windows-1252
        bool minimized = false;
        bool activated = false;
        std::uint32_t processId = 0;  // 0 where the compositor tells none
        void* parent = nullptr;       // the key of the toplevel it belongs to (a dialog's owner)
    };

    // The handle no toplevel gets: the desktop's own.
    static constexpr HWND kDesktop = 1;

    // A newly announced toplevel; it comes first in the walk (see first()). Announcing a key that
    // is listed already gives its handle.
    HWND add(void* key);
    // The compositor's stacking order, bottom to top. Listed toplevels it does not name (announced
    // after it was sent) stay above those it names, newest on top; keys not listed are passed over.
    void restack(const std::vector<void*>& bottomToTop);
    // The toplevel has closed: its handle names nothing from now on.
    void remove(void* key);

    Toplevel* byKey(void* key);
    Toplevel* byHandle(HWND handle);
    const Toplevel* byHandle(HWND handle) const;

    // The walk: topmost first. Until the compositor tells a stacking order (restack()), the newest
    // is taken as the topmost.
    HWND first() const;
    // The toplevel after `handle` in the walk, or 0 at the end. A handle that has closed since the
    // walk passed it goes on with the first toplevel that followed it then and is still listed.
    HWND next(HWND handle) const;

    // The first toplevel in the walk (topmost first) whose title, and class (app id) unless className is null,
    // match without regard to letter case; 0 when none does.
    HWND find(const char* className, const char* title) const;

    // Whether any listed toplevel belongs to `key` (a dialog of it is shown).
    bool hasChildOf(void* key) const;

    // The keys of the listed toplevels, bottom first.
    std::vector<void*> keys() const;

private:
    std::optional<std::size_t> indexOf(HWND handle) const;

    // Topmost last; the walk goes from the back.
    std::vector<Toplevel> order_;
    // For each closed handle, the handle that followed it in the walk when it closed (0 at the end).
    std::unordered_map<HWND, HWND> followerOfClosed_;
    HWND nextHandle_ = kDesktop + 1;
};

}  // namespace korvalen::platform::wayland
