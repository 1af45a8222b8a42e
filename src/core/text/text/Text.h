#pragma once

#include <array>
#include <string>
#include <string_view>

// Windows-1252 string helpers with the letter-case rules of the program's code page.
namespace korvalen::text {

namespace detail {
constexpr char upperOf(unsigned char b) {
    if (b >= 'a' && b <= 'z') return static_cast<char>(b - 32);
    // Latin-1 letters and the three lower-case letters of the 0x80 row; not the division sign.
    if (b >= 0xE0 && b <= 0xFE && b != 0xF7) return static_cast<char>(b - 32);
    switch (b) {
        case 0x9A: return static_cast<char>(0x8A);  // s caron
        case 0x9C: return static_cast<char>(0x8C);  // oe
        case 0x9E: return static_cast<char>(0x8E);  // z caron
        case 0xFF: return static_cast<char>(0x9F);  // y diaeresis
        default: return static_cast<char>(b);
    }
}
}  // namespace detail

// Each byte's upper case; a table, as sorting and looking up names compares them byte by byte.
inline constexpr std::array<char, 256> kUpper = [] {
    std::array<char, 256> table{};
    for (unsigned b = 0; b < 256; ++b) table[b] = detail::upperOf(static_cast<unsigned char>(b));
    return table;
}();

inline char toUpper(char c) { return kUpper[static_cast<unsigned char>(c)]; }
std::string toUpper(std::string_view s);
bool equalsIgnoreCase(std::string_view a, std::string_view b);
// <0, 0, >0 like strcmp, comparing upper-cased bytes.
int compareIgnoreCase(std::string_view a, std::string_view b);
// Position of `needle` in `haystack` at or after `from`, ignoring letter case; npos if absent.
std::size_t findIgnoreCase(std::string_view haystack, std::string_view needle, std::size_t from = 0);
// Removes blanks (32) at both ends; tabs and other characters stay.
std::string trimBlanks(std::string_view s);
// The last n characters of s (all of s when shorter).
std::string_view right(std::string_view s, std::size_t n);

}  // namespace korvalen::text
