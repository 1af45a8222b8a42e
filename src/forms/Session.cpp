/*
 * Runs the gate first and shows the main window only after a correct password, all inside one call
 * to runLoop.
 */
#include "forms/Session.h"

#include <memory>
#include <utility>

#include "forms/mForm1.h"
#include "forms/pwMain.h"

namespace korvalen::forms {

int RunGateThenMainWindow(Program& program, Toolkit& toolkit, std::function<void()> endNow,
                          const std::function<int()>& runLoop) {
    std::unique_ptr<mForm1> mainWindow;
    // mainWindow and endNow are locals captured by reference. They live until runLoop returns, and
    // endNow is moved out only once, when the window is first made.
    pwMain gate(program, toolkit, [&] {
        if (!mainWindow) mainWindow = std::make_unique<mForm1>(program, toolkit, std::move(endNow));
        mainWindow->window().show();
    });
    // When loading fails, the gate is never shown and the loop never runs.
    if (!gate.Form_Load()) return 1;
    gate.window().show();
    return runLoop();
}

}  // namespace korvalen::forms
