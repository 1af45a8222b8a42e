/*
 * Lets the style draw the button without its caption, then draws the caption word-wrapped over it.
 */
#include "ui/qt/common/WrappingButton.h"

#include <QStyleOptionButton>
#include <QStylePainter>

namespace korvalen::ui {

void WrappingButton::paintEvent(QPaintEvent*) {
    QStylePainter painter(this);
    QStyleOptionButton option;
    initStyleOption(&option);
    const QString caption = option.text;
    option.text.clear();
    painter.drawControl(QStyle::CE_PushButton, option);

    // Insets keep the text off the bevel; a pressed or checked button shifts it as the style
    // shifts its own labels.
    QRect area = rect().adjusted(3, 1, -3, -1);
    if (isDown() || isChecked()) {
        area.translate(style()->pixelMetric(QStyle::PM_ButtonShiftHorizontal, &option, this),
                       style()->pixelMetric(QStyle::PM_ButtonShiftVertical, &option, this));
    }
    int flags = Qt::AlignCenter | Qt::TextWordWrap | Qt::TextShowMnemonic;
    // Underlines show only where the style shows shortcuts.
    if (!style()->styleHint(QStyle::SH_UnderlineShortcut, &option, this)) flags |= Qt::TextHideMnemonic;
    painter.drawItemText(area, flags, option.palette, isEnabled(), caption, QPalette::ButtonText);
}

}  // namespace korvalen::ui
