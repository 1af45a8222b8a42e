#pragma once

#include <QIcon>
#include <QWidget>

namespace korvalen::ui {

// Moves a top-level window to the centre of the screen it is on.
void centreOnScreen(QWidget& window);
// The program's own icon.
QIcon programIcon();

}  // namespace korvalen::ui
