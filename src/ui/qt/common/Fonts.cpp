#include "ui/qt/common/Fonts.h"

#include <QApplication>

namespace korvalen::ui {

void useClassicFonts() {
    QFont::insertSubstitutions(
        QStringLiteral("MS Sans Serif"),
        {QStringLiteral("Liberation Sans"), QStringLiteral("Arial"), QStringLiteral("DejaVu Sans")});
    QFont::insertSubstitutions(
        QStringLiteral("MS Serif"),
        {QStringLiteral("Liberation Serif"), QStringLiteral("Times New Roman"), QStringLiteral("DejaVu Serif")});
    QApplication::setFont(classicFont());
}

QFont classicFont() {
    QFont font(QStringLiteral("MS Sans Serif"));
    font.setStyleHint(QFont::SansSerif);
    font.setPointSizeF(8.25);
    // The stand-in runs a little wider than the bitmap font the layout was drawn with.
    font.setStretch(92);
    font.setResolveMask(QFont::AllPropertiesResolved);
    return font;
}

}  // namespace korvalen::ui
