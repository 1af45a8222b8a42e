#pragma once

#include <string>
#include <string_view>

namespace korvalen::cli {

// The program's Windows-1252 text as a JSON string in UTF-8, quotes included: quote, backslash and
// control characters escaped, every other character as itself.
std::string JsonString(std::string_view cp1252);

}  // namespace korvalen::cli
