#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// Text as the registry compares and hands it out. Standard library only, like the parser.
namespace korvalen::platform::hive {

// Upper-case form of a UTF-16 code unit, as the registry compares names.
char16_t foldCase(char16_t c);
bool equalsIgnoreCase(std::u16string_view a, std::u16string_view b);

// The "A" side of the registry: Windows-1252. Characters it cannot hold become "?"; a surrogate
// pair is one character.
std::string toAnsi(std::u16string_view text);
std::u16string fromAnsi(std::string_view text);
// Registry string data (UTF-16LE bytes) as Windows-1252 bytes; an odd last byte is dropped.
std::string ansiStringData(const std::vector<std::uint8_t>& data);
// The length of that conversion, found without converting, and the conversion written straight
// into a buffer of that length: a caller with a buffer of its own pays for no copies.
std::size_t ansiStringSize(const std::vector<std::uint8_t>& data);
void writeAnsiString(const std::vector<std::uint8_t>& data, std::uint8_t* out);

}  // namespace korvalen::platform::hive
