#pragma once

#include <QRect>

// Layout is given in twips (1/1440 inch); at 96 dpi a pixel is 15 twips. Qt scales for high DPI.
namespace korvalen::ui {

constexpr int twips(int t) { return (t * 2 + 15) / 30; }
inline QRect twipsRect(int left, int top, int width, int height) {
    return QRect(twips(left), twips(top), twips(width), twips(height));
}

}  // namespace korvalen::ui
