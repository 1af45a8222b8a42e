/*
 * Centres a window's frame on its screen's available area, falling back to the primary screen, and
 * loads the program icon from the resources.
 */
#include "ui/common/WindowPlacement.h"

#include <QGuiApplication>
#include <QScreen>

namespace korvalen::ui {

void centreOnScreen(QWidget& window) {
    const QScreen* screen = window.screen() ? window.screen() : QGuiApplication::primaryScreen();
    if (!screen) return;
    QRect frame = window.frameGeometry();
    frame.moveCenter(screen->availableGeometry().center());
    window.move(frame.topLeft());
}

QIcon programIcon() { return QIcon(QStringLiteral(":/korvalen/korvalen.png")); }

}  // namespace korvalen::ui
