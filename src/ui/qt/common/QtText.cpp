/*
 * Converts Windows-1252 bytes to Qt text and back, one character at a time, through the text
 * module's lookups.
 */
#include "ui/qt/common/QtText.h"

#include <QList>

#include "text/Cp1252.h"

namespace korvalen::ui {

QString toQString(std::string_view cp1252) {
    // One byte gives one UTF-16 unit, so the string is sized once and filled in place.
    QString out(static_cast<qsizetype>(cp1252.size()), Qt::Uninitialized);
    QChar* to = out.data();
    for (char c : cp1252) *to++ = QChar(static_cast<char16_t>(text::cp1252ToUnicode(static_cast<unsigned char>(c))));
    return out;
}

std::string fromQString(const QString& text) {
    std::string out;
    out.reserve(static_cast<std::size_t>(text.size()));
    // Walks code points, not UTF-16 units, so a surrogate pair becomes a single "?".
    for (const uint cp : text.toUcs4()) {
        const auto byte = text::unicodeToCp1252(cp);
        out += byte ? static_cast<char>(*byte) : '?';
    }
    return out;
}

}  // namespace korvalen::ui
