#pragma once

#include <string>
#include <string_view>

// Windows-1252 string helpers with the letter-case rules of the program's code page.
namespace korvalen::text {

char toUpper(char c);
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
