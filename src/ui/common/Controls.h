#pragma once

#include <QLabel>
#include <QPushButton>
#include <QRect>

// Controls as the pages lay them out: a name for tests and a place in pixels.
namespace korvalen::ui {

// Plain text only: captions often hold names from other programs or from the disk, which must
// never be read as markup.
inline QLabel* makeLabel(QWidget* parent, const char* name, const char* caption, QRect geometry) {
    auto* label = new QLabel(QString::fromLatin1(caption), parent);
    label->setObjectName(QString::fromLatin1(name));
    label->setGeometry(geometry);
    label->setTextFormat(Qt::PlainText);
    return label;
}

template <typename Button = QPushButton>
Button* makeButton(QWidget* parent, const char* name, const char* caption, QRect geometry) {
    auto* button = new Button(QString::fromLatin1(caption), parent);
    button->setObjectName(QString::fromLatin1(name));
    button->setGeometry(geometry);
    return button;
}

}  // namespace korvalen::ui
