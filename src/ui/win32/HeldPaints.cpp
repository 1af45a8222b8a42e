#include "ui/win32/HeldPaints.h"

#include <algorithm>

namespace korvalen::ui::win32 {

void HeldPaints::hold(HeldPaint& control) {
    if (std::ranges::find(held_, &control) == held_.end()) held_.push_back(&control);
}

void HeldPaints::drop(HeldPaint& control) { std::erase(held_, &control); }

void HeldPaints::flush() {
    // Taken one at a time, so that a control dropped meanwhile is never applied.
    while (!held_.empty()) {
        HeldPaint* control = held_.front();
        held_.erase(held_.begin());
        control->applyHeld();
    }
}

}  // namespace korvalen::ui::win32
