#pragma once

namespace korvalen::ui {

// Keeps the libraries' remarks about the machine off the user's terminal: no per-user runtime
// folder (the toolkit picks one of its own) and no sound server (the intro then plays silently).
// Every other message goes on to the handler that was installed before. Call before the
// application object is created.
void quietLibraryNoise();

}  // namespace korvalen::ui
