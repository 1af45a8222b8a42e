#pragma once

#include <QGroupBox>

namespace korvalen::ui {

// A page's frame drawn the way its layout was drawn for: an etched border whose top line runs
// through the middle of the caption. The style's group box puts the caption above the border and
// the border so low that controls placed just under the caption sit on it.
class PageFrame : public QGroupBox {
    Q_OBJECT
public:
    using QGroupBox::QGroupBox;

    // Where the border runs, in the frame's own coordinates: the top line is the caption's middle.
    QRect borderRect() const;

protected:
    void paintEvent(QPaintEvent* event) override;
};

}  // namespace korvalen::ui
