/*
 * Stores toplevels in one vector, bottom to top, and looks them up by linear search on key or
 * handle. add() appends, so a new toplevel becomes topmost; restack() reorders. remove() erases
 * and records in followerOfClosed_ the handle below the closed one, so next() can carry a walk on
 * past it. Handles come from a counter that starts above kDesktop and never reuses a value.
 */
#include "platform/wayland/ToplevelTable.h"

#include <algorithm>
#include <utility>

#include "text/Text.h"

namespace korvalen::platform::wayland {

HWND ToplevelTable::add(void* key) {
    // A repeated key keeps its handle and its place.
    if (const Toplevel* known = byKey(key)) return known->handle;
    Toplevel t;
    t.key = key;
    t.handle = nextHandle_++;
    order_.push_back(t);
    return t.handle;
}

void ToplevelTable::remove(void* key) {
    const auto it = std::find_if(order_.begin(), order_.end(), [key](const Toplevel& t) { return t.key == key; });
    if (it == order_.end()) return;
    // The element below in the vector is the next one in the top-down walk; 0 when it was the
    // bottom one. For [A(2),B(3),C(4)], removing C records 4→3.
    const HWND follower = it == order_.begin() ? 0 : std::prev(it)->handle;
    followerOfClosed_[it->handle] = follower;
    // Children are cleared so that hasChildOf() never matches a key that is no longer listed.
    for (Toplevel& t : order_) {
        if (t.parent == key) t.parent = nullptr;
    }
    order_.erase(it);
}

ToplevelTable::Toplevel* ToplevelTable::byKey(void* key) {
    const auto it = std::find_if(order_.begin(), order_.end(), [key](const Toplevel& t) { return t.key == key; });
    return it == order_.end() ? nullptr : &*it;
}

void ToplevelTable::restack(const std::vector<void*>& bottomToTop) {
    std::vector<Toplevel> stacked;
    stacked.reserve(order_.size());
    for (void* key : bottomToTop) {
        const auto it = std::find_if(order_.begin(), order_.end(), [key](const Toplevel& t) { return t.key == key; });
        // Unknown keys, and repeated keys already moved and erased, are skipped. For [A,B,C] and
        // order [C,A] the result is [C,A,B].
        if (it == order_.end()) continue;
        stacked.push_back(std::move(*it));
        order_.erase(it);
    }
    // Left: those the order does not name, in the order they had.
    for (Toplevel& t : order_) stacked.push_back(std::move(t));
    order_ = std::move(stacked);
}

std::optional<std::size_t> ToplevelTable::indexOf(HWND handle) const {
    const auto it =
        std::find_if(order_.begin(), order_.end(), [handle](const Toplevel& t) { return t.handle == handle; });
    if (it == order_.end()) return std::nullopt;
    return static_cast<std::size_t>(it - order_.begin());
}

ToplevelTable::Toplevel* ToplevelTable::byHandle(HWND handle) {
    const auto i = indexOf(handle);
    return i ? &order_[*i] : nullptr;
}

const ToplevelTable::Toplevel* ToplevelTable::byHandle(HWND handle) const {
    const auto i = indexOf(handle);
    return i ? &order_[*i] : nullptr;
}

// The back of the vector is the topmost toplevel.
HWND ToplevelTable::first() const { return order_.empty() ? 0 : order_.back().handle; }

HWND ToplevelTable::next(HWND handle) const {
    // One step down the vector; index 0 is the bottom, so the walk ends with 0.
    if (const auto i = indexOf(handle)) return *i == 0 ? 0 : order_[*i - 1].handle;
    // Closed: follow what came after it, past toplevels that have closed since as well.
    auto found = followerOfClosed_.find(handle);
    // With 4→3 and then 3→2 recorded as C and B closed, next(4) skips 3 and returns 2 if A is
    // still listed.
    while (found != followerOfClosed_.end()) {
        const HWND follower = found->second;
        if (follower == 0 || indexOf(follower)) return follower;
        found = followerOfClosed_.find(follower);
    }
    return 0;
}

HWND ToplevelTable::find(const char* className, const char* title) const {
    // Windows knows no class without a name.
    if (className != nullptr && className[0] == '\0') return 0;
    // Reverse iteration walks topmost first.
    for (auto it = order_.rbegin(); it != order_.rend(); ++it) {
        if (className != nullptr && !text::equalsIgnoreCase(it->appId, className)) continue;
        if (title != nullptr && !text::equalsIgnoreCase(it->title, title)) continue;
        return it->handle;
    }
    return 0;
}

bool ToplevelTable::hasChildOf(void* key) const {
    return std::any_of(order_.begin(), order_.end(), [key](const Toplevel& t) { return t.parent == key; });
}

std::vector<void*> ToplevelTable::keys() const {
    std::vector<void*> result;
    result.reserve(order_.size());
    for (const Toplevel& t : order_) result.push_back(t.key);
    return result;
}

}  // namespace korvalen::platform::wayland
