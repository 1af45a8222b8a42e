#pragma once

#include <optional>

#include "app/Program.h"
#include "platform/Console.h"

namespace korvalen::cli {

// The start-up and the password gate without a window: the gate's load handler (a first run
// creates the password file and builds the database, its messages going to standard error), then
// the password, asked on the terminal without echo when standard input is one, else read as the
// first line of standard input. Nothing else is looked at for it. Returns nothing when the
// password is right, else the exit status, having said why on standard error.
std::optional<int> PassCommandLineGate(Program& program, platform::Console& console);

}  // namespace korvalen::cli
