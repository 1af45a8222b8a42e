#pragma once

#include "app/CommandLine.h"
#include "app/Program.h"
#include "platform/Console.h"

namespace korvalen::cli {

// Prints the registry watcher's listing of the auto-start keys on standard output: as text, the
// lines its list shows after Refresh; as JSON, one entry per value and per key that is missing or
// would not open. The password gate must have been passed. Returns kUnchanged, or kCouldNotRun
// when a key would not open (what was read until then is printed) or the output could not be
// written.
int RunAutorunsCommand(Program& program, platform::Console& console, CommandLine::Format format);

}  // namespace korvalen::cli
