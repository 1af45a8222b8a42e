/*
 * Runs --check and --autoruns on Linux. It chooses the Windows to audit and prints its notices,
 * then wires a Program over that environment's file services, console dialogs and the cli's No*
 * event loop, desktop and media. It hands the Program to the shared command-line runner with a
 * pugixml parser.
 */
#include "hosts/linux/LinuxCommandLineModes.h"

#include "app/Program.h"
#include "cli/CommandLineModes.h"
#include "cli/ExitStatus.h"
#include "cli/HeadlessServices.h"
#include "hosts/linux/LinuxRun.h"
#include "platform/linux/LinuxConsole.h"
#include "platform/linux/PugiXmlParser.h"

namespace korvalen::hosts {

int RunCommandLineModeOnLinux(const CommandLine& commandLine) {
    const auto location = platform::linux_env::DataLocation::ofThisProcess();
    auto run = chooseWindows(commandLine, location);
    // chooseWindows has already said why on standard error.
    if (!run) return cli::kCouldNotRun;
    tellRunNotices(*run, commandLine, location);

    platform::linux_env::LinuxConsole console;
    LinuxFileServices fileServices(run->environment, location);
    cli::ConsoleDialogs dialogs(console);
    cli::NoEventLoop events;
    cli::NoDesktop desktop;
    cli::NoMedia media;
    // Every service is a local declared before program, so each one outlives it.
    Program program(Services{fileServices.runtime, events, fileServices.files, fileServices.profile, dialogs,
                             *run->registry, desktop, media});
    // The program takes the integrity file name that the chosen environment supplies.
    program.state.IntegrityFileName = run->integrityFileName;
    platform::linux_env::PugiXmlParser xml;
    return cli::RunCommandLineMode(commandLine, program, console, xml);
}

}  // namespace korvalen::hosts
