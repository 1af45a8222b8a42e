/*
 * Shifts character codes up or down by ScrambleOffset for storage, and checks beforehand that a
 * password survives the shift and the shift back.
 */
#include "app/Scrambler.h"

#include <algorithm>

namespace korvalen::FuncMod {

std::string ScrambleText(std::string_view mode, std::string_view text) {
    std::string out(text);
    // For example, 'A' (65) becomes 72 ('H') under "ABC", and "CBA" turns it back into 65.
    const int shift = mode == "ABC" ? ScrambleOffset : mode == "CBA" ? -ScrambleOffset : 0;
    if (shift == 0) return out;
    for (char& c : out) {
        const int shifted = static_cast<unsigned char>(c) + shift;
        // Codes that would leave 0..255 are kept unshifted; 250 + 7 = 257, so 250 stays 250.
        if (shifted >= 0 && shifted <= 255) c = static_cast<char>(shifted);
    }
    return out;
}

std::optional<char> FirstUnstorableCharacter(std::string_view password) {
    const auto* const found = std::ranges::find_if(password, [](const char c) {
        const auto code = static_cast<unsigned char>(c);
        // The five codes the code page leaves undefined stand for invisible control characters.
        const bool undefined = code == 0x81 || code == 0x8D || code == 0x8F || code == 0x90 || code == 0x9D;
        // Codes above 248 stay unshifted under "ABC", so "CBA" would then turn them into a
        // different character; such codes are refused.
        return code < 32 || code == 127 || undefined || code > 255 - ScrambleOffset;
    });
    if (found == password.end()) return std::nullopt;
    return *found;
}

bool IsStorablePassword(std::string_view password) { return !FirstUnstorableCharacter(password); }

}  // namespace korvalen::FuncMod
