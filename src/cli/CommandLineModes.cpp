/*
 * Picks the command-line mode to run. Windows mode is refused with kUsage before the password
 * gate. Every other mode passes the gate, runs its command, and unloads the gate form afterwards.
 */
#include "cli/CommandLineModes.h"

#include "app/Startup.h"
#include "cli/AutorunsCommand.h"
#include "cli/CheckCommand.h"
#include "cli/CommandLineGate.h"
#include "cli/ExitStatus.h"

namespace korvalen::cli {

namespace {

int runMode(const CommandLine& commandLine, Program& program, platform::Console& console, platform::XmlParser& xml) {
    // Check mode takes precedence, then a compare, then the full report; otherwise the plain
    // autoruns listing runs.
    if (commandLine.mode == CommandLine::Mode::Check) {
        return RunCheckCommand(program, console, commandLine.families, commandLine.format);
    }
    if (commandLine.compare) {
        return RunAutorunsCompareCommand(program, console, xml, *commandLine.compare, commandLine.format);
    }
    if (commandLine.all) return RunFullAutorunsCommand(program, console, xml, commandLine.format);
    return RunAutorunsCommand(program, console, commandLine.format);
}

}  // namespace

int RunCommandLineMode(const CommandLine& commandLine, Program& program, platform::Console& console,
                       platform::XmlParser& xml) {
    if (commandLine.mode == CommandLine::Mode::Windows) return kUsage;
    if (const auto refused = PassCommandLineGate(program, console)) return *refused;
    const int status = runMode(commandLine, program, console, xml);
    // Refused gates unload themselves, so the unload here runs only after a mode actually ran.
    GateFormUnload(program);
    return status;
}

}  // namespace korvalen::cli
