#include "ui/qt/common/LibraryNoise.h"

#include <QString>
#include <QtGlobal>
#include <array>
#include <cstdio>

namespace korvalen::ui {
namespace {

// The starts of the remarks, as the libraries word them; narrow on purpose, so that nothing the
// program or a real fault has to say is lost.
constexpr std::array<const char*, 2> kNoise = {
    "QStandardPaths: XDG_RUNTIME_DIR not set",
    "PulseAudioService: ",
};

QtMessageHandler previousHandler = nullptr;

void filterMessages(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (type == QtDebugMsg || type == QtInfoMsg || type == QtWarningMsg) {
        for (const char* noise : kNoise) {
            if (message.startsWith(QLatin1String(noise))) return;
        }
    }
    if (previousHandler != nullptr) {
        previousHandler(type, context, message);
    } else {
        std::fprintf(stderr, "%s\n", qPrintable(qFormatLogMessage(type, context, message)));
    }
}

}  // namespace

void quietLibraryNoise() { previousHandler = qInstallMessageHandler(filterMessages); }

}  // namespace korvalen::ui
