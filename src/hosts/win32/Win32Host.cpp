#include "app/Program.h"
#include "forms/Session.h"
#include "hosts/Host.h"
#include "platform/ProfileWriterBatching.h"
#include "platform/ProfileWriterOverFiles.h"
#include "platform/win32/Win32Api.h"
#include "platform/win32/Win32Desktop.h"
#include "platform/win32/Win32FileSystem.h"
#include "platform/win32/Win32Media.h"
#include "platform/win32/Win32Registry.h"
#include "platform/win32/Win32Runtime.h"
#include "ui/win32/Win32Dialogs.h"
#include "ui/win32/Win32Toolkit.h"

// The Windows composition root: the system's own controls over the system's files, registry,
// windows and media devices.
namespace korvalen {

int RunOnThisSystem(const CommandLine& commandLine) {
    ui::win32::Win32Dialogs dialogs;
    if (commandLine.windowsRoot || commandLine.windowsUser) {
        // The running system is the one checked here; a disk of another is audited from Linux.
        dialogs.msgBox(
            "--windows-root and --windows-user audit a Windows disk from Linux.  On Windows, Korvalen "
            "checks the running system.",
            platform::MsgBoxButtons::Ok);
        return 2;
    }
    if (commandLine.mode != CommandLine::Mode::Windows) {
        // A windowed program has no console to print to.
        dialogs.msgBox(
            "--check and --autoruns print to a console, which korvalen.exe does not have.  Run them "
            "with Korvalen on Linux, over this system's disk with --windows-root.",
            platform::MsgBoxButtons::Ok);
        return 2;
    }
    ui::win32::Win32Toolkit toolkit;
    dialogs.drawBeforeAsking(toolkit);
    ui::win32::Win32EventLoop events(toolkit);
    platform::win32::Win32FileSystem files;
    platform::win32::Win32Runtime runtime;
    platform::ProfileWriterOverFiles profileFiles(files);
    // A scan's records go into the database in a few atomic replacements instead of one each.
    platform::BatchingProfileWriter profile(profileFiles, files);
    platform::win32::Win32Registry registry;
    platform::win32::Win32Desktop desktop;
    desktop.yieldWhileWaiting(events);
    platform::win32::Win32Media media;

    Program program(Services{runtime, events, files, profile, dialogs, registry, desktop, media});
    return forms::RunGateThenMainWindow(
        program, toolkit, [] { ::ExitProcess(0); }, [&toolkit] { return toolkit.run(); });
}

}  // namespace korvalen
