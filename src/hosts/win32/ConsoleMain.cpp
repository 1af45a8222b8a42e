#include <iostream>

#include "app/CommandLine.h"
#include "app/Program.h"
#include "cli/CommandLineModes.h"
#include "cli/ExitStatus.h"
#include "cli/HeadlessServices.h"
#include "platform/ProfileWriterBatching.h"
#include "platform/ProfileWriterOverFiles.h"
#include "platform/win32/Win32Console.h"
#include "platform/win32/Win32FileSystem.h"
#include "platform/win32/Win32Registry.h"
#include "platform/win32/Win32Runtime.h"
#include "platform/win32/XmlLiteParser.h"

// korvalenc.exe: the console edition for Windows, with the command-line modes alone, over the
// system's files and registry and the process's standard handles.
int main(int argc, char** argv) {
    using namespace korvalen;
    const auto commandLine = CommandLine::parse(argc, argv);
    if (const auto status = commandLine.answer(std::cout, std::cerr)) return *status;
    if (commandLine.windowsRoot || commandLine.windowsUser) {
        std::cerr << "korvalen: --windows-root and --windows-user audit a Windows disk from Linux; on Windows, "
                     "Korvalen checks the running system.\n";
        return cli::kUsage;
    }
    if (commandLine.mode == CommandLine::Mode::Windows) {
        std::cerr << "korvalen: korvalenc.exe runs --check and --autoruns; korvalen.exe shows the windows.\n";
        return cli::kUsage;
    }
    platform::win32::Win32Console console;
    platform::win32::Win32FileSystem files;
    platform::win32::Win32Runtime runtime;
    platform::ProfileWriterOverFiles profileFiles(files);
    // A scan's records go into the database in a few atomic replacements instead of one each.
    platform::BatchingProfileWriter profile(profileFiles, files);
    platform::win32::Win32Registry registry;
    cli::ConsoleDialogs dialogs(console);
    cli::NoEventLoop events;
    cli::NoDesktop desktop;
    cli::NoMedia media;
    Program program(Services{runtime, events, files, profile, dialogs, registry, desktop, media});
    platform::win32::XmlLiteParser xml;
    return cli::RunCommandLineMode(commandLine, program, console, xml);
}
