#include <QApplication>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <variant>

#include "app/CommandLine.h"
#include "app/Program.h"
#include "platform/ProfileWriterBatching.h"
#include "platform/ProfileWriterOverFiles.h"
#include "platform/ffmpeg/MpegVideoDevice.h"
#include "platform/linux/DisplayCheck.h"
#include "platform/linux/LinuxFileSystem.h"
#include "platform/linux/LinuxRuntime.h"
#include "platform/linux/OfflineAudit.h"
#include "platform/mci/MciInterpreter.h"
#include "platform/x11/X11Desktop.h"
#include "ui/common/Fonts.h"
#include "ui/common/LibraryNoise.h"
#include "ui/common/QtDialogs.h"
#include "ui/gate/pwMain.h"
#include "ui/main/mForm1.h"
#include "ui/video/QtVideoHost.h"

int main(int argc, char** argv) {
    using namespace korvalen;
    const auto commandLine = CommandLine::parse(argc, argv);
    if (const auto status = commandLine.answer(std::cout, std::cerr)) return *status;
    ToolkitArgv toolkit(commandLine.toolkitArguments);
    // The prefix as always, or a mounted Windows installation for an offline audit.
    auto chosen = platform::linux_env::chooseRunEnvironment(commandLine.windowsRoot, commandLine.windowsUser);
    if (const auto* error = std::get_if<std::string>(&chosen)) {
        std::fprintf(stderr, "%s\n", error->c_str());
        return 1;
    }
    auto& run = std::get<platform::linux_env::RunEnvironment>(chosen);
    // Without a display the toolkit would abort with a message of its own; say what is missing.
    if (const auto missing = platform::linux_env::missingDisplayMessage(toolkit.argc(), toolkit.argv(), ::getenv)) {
        std::fprintf(stderr, "%s\n", missing->c_str());
        return 1;
    }
    if (!run.notice.empty()) std::fprintf(stderr, "%s\n", run.notice.c_str());
    ui::quietLibraryNoise();
    QApplication app(toolkit.argc(), toolkit.argv());
    QApplication::setApplicationName(QStringLiteral("Korvalen"));
    ui::useClassicFonts();

    const auto& environment = run.environment;
    platform::linux_env::LinuxFileSystem files(environment);
    platform::linux_env::LinuxRuntime runtime(environment);
    platform::ProfileWriterOverFiles profileFiles(files);
    // A scan's records go into the database in a few atomic replacements instead of one each.
    platform::BatchingProfileWriter profile(profileFiles, files);
    ui::QtDialogs dialogs;
    ui::QtEventLoop events;
    platform::Registry& registry = *run.registry;
    platform::x11::X11Desktop desktop;

    ui::QtVideoHost videoHost;
    platform::mci::DeviceRegistry devices;
    platform::ffmpeg::MpegVideoDevice::registerType(devices, videoHost, [&environment](const std::string& path) {
        const auto host = environment.toHost(path);
        return host ? std::optional<std::string>(host->string()) : std::nullopt;
    });
    platform::mci::MciInterpreter media(devices, platform::mci::MciInterpreter::existsIn(files));

    Program program(Services{runtime, events, files, profile, dialogs, registry, desktop, media});
    program.state.IntegrityFileName = run.integrityFileName;

    std::unique_ptr<ui::mForm1> mainWindow;
    ui::pwMain gate(program, [&] {
        if (!mainWindow) mainWindow = std::make_unique<ui::mForm1>(program);
        mainWindow->show();
    });
    if (!gate.Form_Load()) return 1;
    gate.show();
    return QApplication::exec();
}
