#pragma once

#include <string>
#include <string_view>

// The windows are Unicode windows; the program's text is Windows-1252. These convert at the edge.
namespace korvalen::ui::win32 {

std::wstring toWide(std::string_view cp1252);
// A character that Windows-1252 cannot hold becomes "?"; `exact` says whether none did.
std::string toCp1252(std::wstring_view utf16, bool* exact = nullptr);
// The code a typed UTF-16 character has in Windows-1252, "?" (63) where it has none.
int characterCode(wchar_t typed);

}  // namespace korvalen::ui::win32
