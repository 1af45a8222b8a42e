#pragma once

#include <vector>

namespace korvalen::ui::win32 {

// How far a flush goes: at each look at the messages while the program works, a control may keep
// back what would not change the screen; before the program waits, everything reaches the controls.
enum class Flush { Frame, All };

// A control that has taken a new state at once and draws it at the next flush.
class HeldPaint {
public:
    // Brings the native control up to the control's state and lets it draw again; false when the
    // control keeps something back for a later flush.
    virtual bool applyHeld(Flush flush) = 0;

protected:
    HeldPaint() = default;
    HeldPaint(const HeldPaint&) = default;
    HeldPaint& operator=(const HeldPaint&) = default;
    ~HeldPaint() = default;
};

// Drawing held back until the next look at the messages, so that a scan, which changes its
// progress and its list for every file, is drawn at most once per display frame.
class HeldPaints {
public:
    // `control` is applied at the next flush (once, however often it is held before).
    void hold(HeldPaint& control);
    // Forgets a control that goes away.
    void drop(HeldPaint& control);
    // Applies every control held, in the order first held.
    void flush(Flush flush);

private:
    std::vector<HeldPaint*> held_;
    std::vector<HeldPaint*> applying_;
};

}  // namespace korvalen::ui::win32
