#pragma once

#include "forms/Layout.h"

namespace korvalen::forms {

// The password gate.
const FormLayout& pwMainLayout();
// The main window: the tab strip, its five page frames and every page's controls.
const FormLayout& mForm1Layout();

}  // namespace korvalen::forms
