#include "ui/win32/HeldPaints.h"

#include <algorithm>

namespace korvalen::ui::win32 {

void HeldPaints::hold(HeldPaint& control) {
    if (std::ranges::find(held_, &control) == held_.end()) held_.push_back(&control);
}

void HeldPaints::drop(HeldPaint& control) {
    std::erase(held_, &control);
    std::erase(applying_, &control);
}

void HeldPaints::flush(Flush flush) {
    // Taken one at a time, so that a control dropped meanwhile is never applied; one that keeps
    // something back is held again for the next flush.
    applying_.insert(applying_.end(), held_.begin(), held_.end());
    held_.clear();
    while (!applying_.empty()) {
        HeldPaint* control = applying_.front();
        applying_.erase(applying_.begin());
        if (!control->applyHeld(flush)) hold(*control);
    }
}

}  // namespace korvalen::ui::win32
