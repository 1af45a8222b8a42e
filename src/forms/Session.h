#pragma once

#include <functional>

#include "app/Program.h"
#include "forms/Window.h"

namespace korvalen::forms {

// What each system's root does with its windows: the gate's load handler, then the gate; the main
// window once the password is right. Closing the main window calls endNow, which ends the program at
// once, even in the middle of a scan. Returns 1 when the gate cannot start, else what runLoop returns.
int RunGateThenMainWindow(Program& program, Toolkit& toolkit, std::function<void()> endNow,
                          const std::function<int()>& runLoop);

}  // namespace korvalen::forms
