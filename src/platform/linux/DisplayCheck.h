#pragma once

#include <functional>
#include <optional>
#include <string>

#include "platform/linux/EnvironmentLookup.h"

namespace korvalen::platform::linux_env {

// Whether the program can show its windows: it needs an X server ($DISPLAY), since the window
// watcher works on X11 windows, unless the toolkit was told to draw somewhere that needs no display
// (QT_QPA_PLATFORM or "-platform NAME" naming, say, offscreen). A Wayland session without an X
// server and no display at all each get their own message; nothing when it can start.
std::optional<std::string> missingDisplayMessage(int argc, const char* const* argv, const EnvironmentLookup& lookup);

// Whether the X server named by $DISPLAY, which the run needs unless the toolkit draws without a
// display, answers: the toolkit would abort with its own advice when it does not. `answers` is asked
// with the display's name. Nothing when it answers or is not needed.
using DisplayProbe = std::function<bool(const char* name)>;
std::optional<std::string> unreachableDisplayMessage(int argc, const char* const* argv, const EnvironmentLookup& lookup,
                                                     const DisplayProbe& answers);

// Opens and closes a connection to the X server `name`.
bool xDisplayAnswers(const char* name);

// Whether the toolkit must be pointed at the X server (QT_QPA_PLATFORM=xcb): in a Wayland session
// that has one, where the environment may ask for Wayland. A "-platform" argument is the user's own
// word to the toolkit and is left alone, as is a platform that draws without a display.
bool needsX11Platform(int argc, const char* const* argv, const EnvironmentLookup& lookup);

// needsX11Platform for this process, and sets QT_QPA_PLATFORM when it does.
void useX11UnderWayland(int argc, const char* const* argv);

}  // namespace korvalen::platform::linux_env
