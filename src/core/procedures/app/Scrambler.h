#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace korvalen::FuncMod {

// The per-character shift that keeps stored values from being read at a glance. It is not
// encryption; the stored password must be readable back for the gate to compare it.
constexpr int ScrambleOffset = 7;

// "ABC" shifts every code up by ScrambleOffset, "CBA" down; any other mode returns the text as it
// is. A character whose shifted code would leave 0..255 stays as it is, so the function never fails.
std::string ScrambleText(std::string_view mode, std::string_view text);

// True when every character of a password can be stored and read back: a printable character
// (no control codes, none of the code page's undefined codes) whose scrambled code stays within
// 0..255.
bool IsStorablePassword(std::string_view password);
// The first character of a password that cannot be stored, if any.
std::optional<char> FirstUnstorableCharacter(std::string_view password);

}  // namespace korvalen::FuncMod
