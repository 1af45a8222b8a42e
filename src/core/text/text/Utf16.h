#pragma once

#include <string>
#include <string_view>

namespace korvalen::text {

// UTF-16 as Windows-1252: a surrogate pair is one character; what the code page cannot hold, and a
// surrogate without its partner, becomes `replacement`.
std::string utf16ToCp1252(std::u16string_view units, char replacement = '?');
// The same over little-endian bytes as files store them; an odd last byte is not a unit and is dropped.
std::string utf16LeToCp1252(std::string_view bytes, char replacement = '?');

}  // namespace korvalen::text
