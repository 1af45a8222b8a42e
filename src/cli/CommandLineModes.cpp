#include "cli/CommandLineModes.h"

#include "app/Startup.h"
#include "cli/AutorunsCommand.h"
#include "cli/CheckCommand.h"
#include "cli/CommandLineGate.h"
#include "cli/ExitStatus.h"

namespace korvalen::cli {

int RunCommandLineMode(const CommandLine& commandLine, Program& program, platform::Console& console) {
    if (commandLine.mode == CommandLine::Mode::Windows) return kUsage;
    if (const auto refused = PassCommandLineGate(program, console)) return *refused;
    const int status = commandLine.mode == CommandLine::Mode::Check
                           ? RunCheckCommand(program, console, commandLine.families, commandLine.format)
                           : RunAutorunsCommand(program, console, commandLine.format);
    GateFormUnload(program);
    return status;
}

}  // namespace korvalen::cli
