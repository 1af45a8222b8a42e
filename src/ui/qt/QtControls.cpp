/*
 * Emits PictureBox's click signal and maps a Qt key event to the character code a Windows text box
 * would see.
 */
#include "ui/qt/QtControls.h"

#include <QKeyEvent>
#include <QMouseEvent>

#include "forms/KeyCodes.h"
#include "ui/qt/common/QtText.h"

namespace korvalen::ui {

void PictureBox::mouseReleaseEvent(QMouseEvent* event) {
    QLabel::mouseReleaseEvent(event);
    // Emits only when the left button is released inside the picture, so pressing and then
    // dragging off the picture sends no click.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) emit clicked();
}

int characterCodeOf(const QKeyEvent& key) {
    switch (key.key()) {
        case Qt::Key_Backspace: return forms::kBackspaceKey;
        case Qt::Key_Return:
        case Qt::Key_Enter: return forms::kEnterKey;
        case Qt::Key_Escape: return forms::kEscapeKey;
        // Tab moves the focus on, and Delete edits: neither types a character.
        case Qt::Key_Tab:
        case Qt::Key_Backtab:
        case Qt::Key_Delete: return -1;
        default: break;
    }
    if ((key.modifiers() & Qt::ControlModifier) && key.key() >= Qt::Key_A && key.key() <= Qt::Key_Z) {
        // Ctrl with a letter gives its control code: Ctrl+A is 1 and Ctrl+Z is 26.
        return key.key() - Qt::Key_A + 1;
    }
    const QString text = key.text();
    if (text.isEmpty()) return -1;
    // Takes the first character, including both halves of a surrogate pair, converts it with
    // fromQString and returns its first byte as a value from 0 to 255.
    return static_cast<unsigned char>(fromQString(text.left(text.at(0).isHighSurrogate() ? 2 : 1)).at(0));
}

}  // namespace korvalen::ui
