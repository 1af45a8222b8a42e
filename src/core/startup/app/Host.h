#pragma once

#include "app/CommandLine.h"

namespace korvalen {

// Runs the program on the system it was built for: builds the services and the toolkit, shows the
// gate and returns the exit code. Each system's composition root defines it; the build picks one.
int RunOnThisSystem(const CommandLine& commandLine);

}  // namespace korvalen
