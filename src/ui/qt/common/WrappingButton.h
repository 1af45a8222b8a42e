#pragma once

#include <QPushButton>

namespace korvalen::ui {

// A push button whose caption, when it is wider than the button, wraps onto further lines instead
// of being cut at both ends; several buttons were drawn narrower than their one-line caption.
class WrappingButton : public QPushButton {
    Q_OBJECT
public:
    using QPushButton::QPushButton;

protected:
    void paintEvent(QPaintEvent* event) override;
};

}  // namespace korvalen::ui
