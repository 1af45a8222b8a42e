#include <QApplication>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <variant>

#include "app/Host.h"
#include "app/Program.h"
#include "forms/mForm1.h"
#include "forms/pwMain.h"
#include "platform/ProfileWriterBatching.h"
#include "platform/ProfileWriterOverFiles.h"
#include "platform/ffmpeg/MpegVideoDevice.h"
#include "platform/linux/DataLocation.h"
#include "platform/linux/DisplayCheck.h"
#include "platform/linux/LinuxFileSystem.h"
#include "platform/linux/LinuxRuntime.h"
#include "platform/linux/OfflineAudit.h"
#include "platform/linux/PrefixNotice.h"
#include "platform/linux/WindowsEnvironment.h"
#include "platform/mci/MciInterpreter.h"
#include "platform/x11/X11Desktop.h"
#include "ui/qt/QtToolkit.h"
#include "ui/qt/common/Fonts.h"
#include "ui/qt/common/LibraryNoise.h"
#include "ui/qt/common/QtDialogs.h"
#include "ui/qt/video/QtVideoHost.h"

// The Linux composition root: Qt windows over the Wine-style Windows environment, X11 windows of
// the desktop, Wine's registry hives and FFmpeg video.
namespace korvalen {

int RunOnThisSystem(const CommandLine& commandLine) {
    ToolkitArgv toolkitArgs(commandLine.toolkitArguments);
    int& argc = toolkitArgs.argc();
    char** argv = toolkitArgs.argv();
    // Where the data files are kept: named in messages, and the runtime's application folder.
    const auto location = platform::linux_env::DataLocation::ofThisProcess();
    // The prefix as always, or a mounted Windows installation for an offline audit.
    auto chosen = platform::linux_env::chooseRunEnvironment(commandLine.windowsRoot, commandLine.windowsUser,
                                                            location.applicationFolder);
    if (const auto* error = std::get_if<std::string>(&chosen)) {
        std::fprintf(stderr, "%s\n", error->c_str());
        return 1;
    }
    auto& run = std::get<platform::linux_env::RunEnvironment>(chosen);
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
    if (!run.notice.empty()) std::fprintf(stderr, "%s\n", run.notice.c_str());
    if (!commandLine.windowsRoot) {
        const char* prefixVariable = ::getenv("WINEPREFIX");
        const bool fromVariable = prefixVariable != nullptr && prefixVariable[0] != '\0';
        if (const auto unmapped = platform::linux_env::unmappedDriveCNotice(run.environment, fromVariable)) {
            std::fprintf(stderr, "%s\n", unmapped->c_str());
        }
    }
    if (const auto warning = location.openFolderWarning()) std::fprintf(stderr, "%s\n", warning->c_str());
    ui::quietLibraryNoise();
    // The video plays in the picture's own native window; its siblings stay as they are drawn.
    QApplication::setAttribute(Qt::AA_DontCreateNativeWidgetSiblings);
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Korvalen"));
    ui::useClassicFonts();

    const auto& environment = run.environment;
    platform::linux_env::LinuxFileSystem files(environment);
    platform::linux_env::LinuxRuntime runtime(environment, location);
    platform::ProfileWriterOverFiles profileFiles(files);
    // A scan's records go into the database in a few atomic replacements instead of one each.
    platform::BatchingProfileWriter profile(profileFiles, files);
    ui::QtDialogs dialogs;
    ui::QtEventLoop events;
    platform::Registry& registry = *run.registry;
    platform::x11::X11Desktop desktop;
    desktop.yieldWhileWaiting(events);

    ui::QtVideoHost videoHost;
    platform::mci::DeviceRegistry devices;
    platform::ffmpeg::MpegVideoDevice::registerType(devices, videoHost, [&environment](const std::string& path) {
        const auto host = environment.toHost(path);
        return host ? std::optional<std::string>(host->string()) : std::nullopt;
    });
    platform::mci::MciInterpreter media(devices, platform::mci::MciInterpreter::existsIn(files));

    Program program(Services{runtime, events, files, profile, dialogs, registry, desktop, media});
    program.state.IntegrityFileName = run.integrityFileName;

    ui::QtToolkit toolkit;
    std::unique_ptr<forms::mForm1> mainWindow;
    forms::pwMain gate(program, toolkit, [&] {
        // Closing the main window ends the program at once, even in the middle of a scan.
        if (!mainWindow) mainWindow = std::make_unique<forms::mForm1>(program, toolkit, [] { std::quick_exit(0); });
        mainWindow->window().show();
    });
    if (!gate.Form_Load()) return 1;
    gate.window().show();
    return QApplication::exec();
}

}  // namespace korvalen
