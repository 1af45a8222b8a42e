#include <QApplication>
#include <memory>

#include "app/Program.h"
#include "platform/ProfileWriterOverFiles.h"
#include "platform/linux/LinuxFileSystem.h"
#include "platform/linux/LinuxRuntime.h"
#include "platform/linux/WindowsEnvironment.h"
#include "platform/mci/MciInterpreter.h"
#include "platform/x11/X11Desktop.h"
#include "ui/common/Fonts.h"
#include "ui/common/QtDialogs.h"
#include "ui/gate/pwMain.h"
#include "ui/main/mForm1.h"

namespace {

// Until the hive-backed registry is wired in, every key is missing.
class NoRegistry : public korvalen::platform::Registry {
public:
    long RegOpenKeyExA(korvalen::platform::HKEY, const std::string&, std::uint32_t, std::uint32_t,
                       korvalen::platform::HKEY*) override {
        return korvalen::platform::ERROR_FILE_NOT_FOUND;
    }
    long RegEnumValueA(korvalen::platform::HKEY, std::uint32_t, char*, std::uint32_t*, std::uint32_t*,
                       std::uint8_t*, std::uint32_t*) override {
        return korvalen::platform::ERROR_INVALID_HANDLE;
    }
    long RegEnumKeyA(korvalen::platform::HKEY, std::uint32_t, char*, std::uint32_t) override {
        return korvalen::platform::ERROR_INVALID_HANDLE;
    }
    long RegQueryValueExA(korvalen::platform::HKEY, const std::string&, std::uint32_t*, std::uint8_t*,
                          std::uint32_t*) override {
        return korvalen::platform::ERROR_INVALID_HANDLE;
    }
    long RegCloseKey(korvalen::platform::HKEY) override { return korvalen::platform::ERROR_INVALID_HANDLE; }
};

}  // namespace

int main(int argc, char** argv) {
    using namespace korvalen;
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Korvalen"));
    ui::useClassicFonts();

    const auto environment = platform::linux_env::WindowsEnvironment::fromProcessEnvironment();
    platform::linux_env::LinuxFileSystem files(environment);
    platform::linux_env::LinuxRuntime runtime(environment);
    platform::ProfileWriterOverFiles profile(files);
    ui::QtDialogs dialogs;
    ui::QtEventLoop events;
    NoRegistry registry;
    platform::x11::X11Desktop desktop;
    platform::mci::DeviceRegistry devices;
    platform::mci::MciInterpreter media(devices, platform::mci::MciInterpreter::existsIn(files));

    Program program(Services{runtime, events, files, profile, dialogs, registry, desktop, media});

    std::unique_ptr<ui::mForm1> mainWindow;
    ui::pwMain gate(program, [&] {
        if (!mainWindow) mainWindow = std::make_unique<ui::mForm1>(program);
        mainWindow->show();
    });
    if (!gate.Form_Load()) return 1;
    gate.show();
    return QApplication::exec();
}
