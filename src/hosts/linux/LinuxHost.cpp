#include <QApplication>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>

#include "app/Program.h"
#include "forms/Session.h"
#include "hosts/Host.h"
#include "hosts/linux/DesktopChoice.h"
#include "hosts/linux/LinuxCommandLineModes.h"
#include "hosts/linux/LinuxRun.h"
#include "platform/ffmpeg/MpegVideoDevice.h"
#include "platform/linux/DisplayCheck.h"
#include "platform/mci/MciInterpreter.h"
#include "ui/qt/QtToolkit.h"
#include "ui/qt/common/Fonts.h"
#include "ui/qt/common/LibraryNoise.h"
#include "ui/qt/common/QtDialogs.h"
#include "ui/qt/video/QtVideoHost.h"

// The Linux composition root: Qt windows over the Wine-style Windows environment, the desktop's
// windows as the Wayland compositor or the X server lists them, Wine's registry hives and FFmpeg video.
namespace korvalen {

int RunOnThisSystem(const CommandLine& commandLine) {
    // --check and --autoruns need no display and start no toolkit.
    if (commandLine.mode != CommandLine::Mode::Windows) return hosts::RunCommandLineModeOnLinux(commandLine);
    ToolkitArgv toolkitArgs(commandLine.toolkitArguments);
    int& argc = toolkitArgs.argc();
    char** argv = toolkitArgs.argv();
    // Where the data files are kept: named in messages, and the runtime's application folder.
    const auto location = platform::linux_env::DataLocation::ofThisProcess();
    auto run = hosts::chooseWindows(commandLine, location);
    if (!run) return 1;
    // Without a display the toolkit would abort with a message of its own; say what is missing.
    if (const auto missing = platform::linux_env::missingDisplayMessage(argc, argv, ::getenv)) {
        std::fprintf(stderr, "%s\n", missing->c_str());
        return 1;
    }
    if (const auto unreachable = platform::linux_env::unreachableDisplayMessage(argc, argv, ::getenv,
                                                                                platform::linux_env::xDisplayAnswers)) {
        std::fprintf(stderr, "%s\n", unreachable->c_str());
        return 1;
    }
    platform::linux_env::useX11UnderWayland(argc, argv);
    hosts::tellRunNotices(*run, commandLine, location);
    ui::quietLibraryNoise();
    // The video plays in the picture's own native window; its siblings stay as they are drawn.
    QApplication::setAttribute(Qt::AA_DontCreateNativeWidgetSiblings);
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Korvalen"));
    ui::useClassicFonts();

    const auto& environment = run->environment;
    hosts::LinuxFileServices fileServices(environment, location);
    ui::QtDialogs dialogs;
    ui::QtEventLoop events;
    // Korvalen's own window stays on X11; the windows it watches may be a Wayland compositor's.
    const auto desktop = hosts::chooseDesktop(events);

    ui::QtVideoHost videoHost;
    platform::mci::DeviceRegistry devices;
    platform::ffmpeg::MpegVideoDevice::registerType(devices, videoHost, [&environment](const std::string& path) {
        const auto host = environment.toHost(path);
        return host ? std::optional<std::string>(host->string()) : std::nullopt;
    });
    platform::mci::MciInterpreter media(devices, platform::mci::MciInterpreter::existsIn(fileServices.files));

    Program program(Services{fileServices.runtime, events, fileServices.files, fileServices.profile, dialogs,
                             *run->registry, *desktop, media});
    program.state.IntegrityFileName = run->integrityFileName;

    ui::QtToolkit toolkit;
    return forms::RunGateThenMainWindow(
        program, toolkit, [] { std::quick_exit(0); }, [] { return QApplication::exec(); });
}

}  // namespace korvalen
