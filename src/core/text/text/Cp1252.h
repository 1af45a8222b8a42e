#pragma once

#include <optional>
#include <string>
#include <string_view>

// The program's text is single-byte Windows-1252. These conversions are used only at the edges:
// UTF-8 for the host (file names, X11 titles, hives), QString for the user interface.
namespace korvalen::text {

char32_t cp1252ToUnicode(unsigned char byte);
std::optional<unsigned char> unicodeToCp1252(char32_t codePoint);

// Characters that Windows-1252 cannot hold become `replacement`; malformed UTF-8 bytes too.
std::string utf8ToCp1252(std::string_view utf8, char replacement = '?');
std::string cp1252ToUtf8(std::string_view cp1252);
// Strict form: nullopt when any character cannot be held.
std::optional<std::string> utf8ToCp1252Exact(std::string_view utf8);

}  // namespace korvalen::text
