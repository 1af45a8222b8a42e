#pragma once

namespace korvalen::ui {

// The windows are laid out for the classic 8-point sans-serif dialog font; where it is not
// installed, a metric-compatible one stands in, so captions fit their twips-sized controls.
void useClassicFonts();

}  // namespace korvalen::ui
