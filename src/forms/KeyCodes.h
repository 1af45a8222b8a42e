#pragma once

namespace korvalen::forms {

// The character codes of the keys that type no character of their own, as a key press delivers
// them to a form (the codes Windows gives with WM_CHAR). A toolkit that learns of keys another way
// turns these keys into these codes.
inline constexpr int kBackspaceKey = 8;
inline constexpr int kEnterKey = 13;
inline constexpr int kEscapeKey = 27;

}  // namespace korvalen::forms
