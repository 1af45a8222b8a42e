#pragma once

#include "app/CommandLine.h"

namespace korvalen::hosts {

// --check and --autoruns [--all [--compare]] on Linux: the Windows a run looks at and its file services, the process's
// standard streams, and no toolkit, display, desktop or media at all. Returns the exit status.
int RunCommandLineModeOnLinux(const CommandLine& commandLine);

}  // namespace korvalen::hosts
