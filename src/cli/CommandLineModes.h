#pragma once

#include "app/CommandLine.h"
#include "app/Program.h"
#include "platform/Console.h"
#include "platform/XmlParser.h"

namespace korvalen::cli {

// Runs --check or --autoruns over the program's services, behind the password gate, and returns
// the exit status (cli/ExitStatus.h). The services are the system's own, with ConsoleDialogs, no
// event loop, no desktop and no media (cli/HeadlessServices.h); `xml` reads the scheduled tasks
// of --autoruns --all.
int RunCommandLineMode(const CommandLine& commandLine, Program& program, platform::Console& console,
                       platform::XmlParser& xml);

}  // namespace korvalen::cli
