/*
 * Converts between the program's Windows-1252 strings and the windows' UTF-16 text, one character
 * at a time, through the text module's tables.
 */
#include "ui/win32/Win32Text.h"

#include "text/Cp1252.h"

namespace korvalen::ui::win32 {

std::wstring toWide(std::string_view cp1252) {
    std::wstring wide;
    wide.reserve(cp1252.size());
    // Every Windows-1252 character lies in the Basic Multilingual Plane: one UTF-16 unit each.
    for (const char c : cp1252) wide += static_cast<wchar_t>(text::cp1252ToUnicode(static_cast<unsigned char>(c)));
    return wide;
}

std::string toCp1252(std::wstring_view utf16, bool* exact) {
    std::string narrow;
    narrow.reserve(utf16.size());
    bool allHeld = true;
    for (std::size_t i = 0; i < utf16.size(); ++i) {
        char32_t code = utf16[i];
        // A high surrogate followed by a low one is one character. For example, 0xD83D and 0xDE00
        // give 0x1F600, which has no Windows-1252 byte and becomes "?". A lone surrogate is looked
        // up as it stands.
        if (code >= 0xD800 && code < 0xDC00 && i + 1 < utf16.size() && utf16[i + 1] >= 0xDC00 &&
            utf16[i + 1] < 0xE000) {
            code = 0x10000 + ((code - 0xD800) << 10) + (utf16[i + 1] - 0xDC00);
            ++i;
        }
        const auto byte = text::unicodeToCp1252(code);
        if (!byte) allHeld = false;
        narrow += byte ? static_cast<char>(*byte) : '?';
    }
    if (exact != nullptr) *exact = allHeld;
    return narrow;
}

int characterCode(wchar_t typed) {
    const auto byte = text::unicodeToCp1252(typed);
    return byte ? *byte : '?';
}

}  // namespace korvalen::ui::win32
