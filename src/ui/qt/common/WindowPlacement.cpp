#include "ui/qt/common/WindowPlacement.h"

#include <QGuiApplication>
#include <QScreen>

// Resources compiled into a static library are registered only when asked for.
static void registerCommonResources() { Q_INIT_RESOURCE(common); }

namespace korvalen::ui {

void centreOnScreen(QWidget& window) {
    const QScreen* screen = window.screen() ? window.screen() : QGuiApplication::primaryScreen();
    if (!screen) return;
    QRect frame = window.frameGeometry();
    frame.moveCenter(screen->availableGeometry().center());
    window.move(frame.topLeft());
}

QIcon programIcon() {
    static const bool registered = (registerCommonResources(), true);
    (void)registered;
    return QIcon(QStringLiteral(":/korvalen/korvalen.png"));
}

}  // namespace korvalen::ui
