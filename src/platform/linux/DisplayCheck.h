#pragma once

#include <optional>
#include <string>

#include "platform/linux/EnvironmentLookup.h"

namespace korvalen::platform::linux_env {

// Whether the program can show a window at all: it needs an X server ($DISPLAY) or a Wayland
// compositor ($WAYLAND_DISPLAY), unless the toolkit was told to draw somewhere that needs neither
// (QT_QPA_PLATFORM or "-platform NAME" naming, say, offscreen). Returns the message for the user
// when it cannot, nothing when it can.
std::optional<std::string> missingDisplayMessage(int argc, const char* const* argv, const EnvironmentLookup& lookup);

}  // namespace korvalen::platform::linux_env
