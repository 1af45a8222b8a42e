/*
 * Converts UTF-16 text to Windows-1252 bytes. One shared loop reads code units through an
 * accessor, so in-memory units and little-endian byte strings get the same surrogate and
 * replacement handling.
 */
#include "text/Utf16.h"

#include "text/Cp1252.h"

namespace korvalen::text {
namespace {

bool isHighSurrogate(char16_t u) { return u >= 0xD800 && u <= 0xDBFF; }
bool isLowSurrogate(char16_t u) { return u >= 0xDC00 && u <= 0xDFFF; }

template <typename UnitAt>
std::string convert(std::size_t count, UnitAt unitAt, char replacement) {
    std::string out;
    // Each unit gives at most one byte and a pair gives one, so the output never exceeds `count`.
    out.reserve(count);
    for (std::size_t k = 0; k < count; ++k) {
        const char16_t u = unitAt(k);
        // The `k + 1 < count` check makes a high surrogate in the last unit count as unpaired.
        if (isHighSurrogate(u) && k + 1 < count && isLowSurrogate(unitAt(k + 1))) {
            ++k;  // every character past U+FFFF lies outside the code page
            out += replacement;
            continue;
        }
        // Unpaired surrogates skip the code-page lookup and always become `replacement`.
        const auto byte = (isHighSurrogate(u) || isLowSurrogate(u)) ? std::nullopt : unicodeToCp1252(u);
        out += byte ? static_cast<char>(*byte) : replacement;
    }
    return out;
}

}  // namespace

std::string utf16ToCp1252(std::u16string_view units, char replacement) {
    return convert(
        units.size(), [&](std::size_t k) { return units[k]; }, replacement);
}

std::string utf16LeToCp1252(std::string_view bytes, char replacement) {
    // Integer division drops an odd trailing byte: 5 bytes give 2 units.
    return convert(
        bytes.size() / 2,
        [&](std::size_t k) {
            // The first byte is the low half: bytes 0x41, 0x00 give unit 0x0041.
            return static_cast<char16_t>(static_cast<unsigned char>(bytes[2 * k]) |
                                         (static_cast<unsigned char>(bytes[(2 * k) + 1]) << 8));
        },
        replacement);
}

}  // namespace korvalen::text
