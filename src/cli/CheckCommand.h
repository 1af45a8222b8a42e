#pragma once

#include <string>
#include <vector>

#include "app/CommandLine.h"
#include "app/Program.h"
#include "platform/Console.h"

namespace korvalen::cli {

// Runs the integrity test of each family named ("dll", "drv", "386-sys", "ocx"; all four when none is
// named) as the page's test buttons do, the database loaded again after each, and prints the
// results on standard output. The password gate must have been passed. Returns the exit status:
// kUnchanged, kChanged, or kCouldNotRun when records or the output could not be written.
int RunCheckCommand(Program& program, platform::Console& console, const std::vector<std::string>& names,
                    CommandLine::Format format);

}  // namespace korvalen::cli
