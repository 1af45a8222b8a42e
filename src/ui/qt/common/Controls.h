#pragma once

#include <QLabel>
#include <QRect>

#include "ui/qt/common/WrappingButton.h"

// Controls as the pages lay them out: a name for tests and a place in pixels.
namespace korvalen::ui {

// Plain text only: captions often hold names from other programs or from the disk, which must
// never be read as markup. A label lies beneath every other control of its container, whenever it
// was made, as labels are drawn on the container itself in the layout: where a label's box
// overlaps a button or a box, the control shows whole and takes every click.
inline QLabel* makeLabel(QWidget* parent, const char* name, const char* caption, QRect geometry) {
    auto* label = new QLabel(QString::fromLatin1(caption), parent);
    label->setObjectName(QString::fromLatin1(name));
    label->setGeometry(geometry);
    label->setTextFormat(Qt::PlainText);
    label->lower();
    return label;
}

template <typename Button = WrappingButton>
Button* makeButton(QWidget* parent, const char* name, const char* caption, QRect geometry) {
    auto* button = new Button(QString::fromLatin1(caption), parent);
    button->setObjectName(QString::fromLatin1(name));
    button->setGeometry(geometry);
    return button;
}

}  // namespace korvalen::ui
