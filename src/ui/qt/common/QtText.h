#pragma once

#include <QString>
#include <string>
#include <string_view>

// The user interface's edge of the program's Windows-1252 text.
namespace korvalen::ui {

QString toQString(std::string_view cp1252);
// Characters that Windows-1252 cannot hold become "?".
std::string fromQString(const QString& text);

}  // namespace korvalen::ui
