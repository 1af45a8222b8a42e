#pragma once

#include <QFont>

namespace korvalen::ui {

// The windows are laid out for the classic 8-point sans-serif dialog font; where it is not
// installed, a metric-compatible one stands in, so captions fit their twips-sized controls.
void useClassicFonts();

// That font, every property of it set, so a form that takes it keeps it whatever font the desktop
// or a platform theme gives the application or a kind of widget, before or after the form is made.
QFont classicFont();

}  // namespace korvalen::ui
