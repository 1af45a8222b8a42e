/*
 * Case folding and Windows-1252 conversion for registry text. foldCase raises a UTF-16 unit to its
 * capital over the Latin-1, Latin Extended-A, Greek and Cyrillic runs it lists, and
 * equalsIgnoreCase compares through it. ansiStringSize and writeAnsiString walk stored UTF-16LE
 * bytes with one pairing rule, so the size counted first is exactly what the writer fills, and
 * each surrogate pair becomes one '?'.
 */
#include "platform/linux/registry/HiveText.h"

#include "text/Cp1252.h"

namespace korvalen::platform::hive {

char16_t foldCase(char16_t c) {
    if (c < 0x80) return (c >= u'a' && c <= u'z') ? static_cast<char16_t>(c - 32) : c;
    // Latin-1 small letters sit 0x20 above their capitals, so 0xE9 folds to 0xC9; 0xF7 is left as
    // it is.
    if (c >= 0xE0 && c <= 0xFE && c != 0xF7) return static_cast<char16_t>(c - 0x20);
    if (c == 0xFF) return 0x178;
    // Latin Extended-A pairs: the lower-case letter follows its capital.
    if ((c >= 0x100 && c <= 0x137) || (c >= 0x14A && c <= 0x177)) {
        // Capital even, small odd, so clearing bit 0 folds: 0x101 becomes 0x100.
        return static_cast<char16_t>(c & ~char16_t{1});
    }
    if ((c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E)) {
        // Here the capital is odd, so an even unit steps back one: 0x13A becomes 0x139.
        return (c & 1) == 0 ? static_cast<char16_t>(c - 1) : c;
    }
    if (c >= 0x3B1 && c <= 0x3C9 && c != 0x3C2) return static_cast<char16_t>(c - 0x20);
    if (c == 0x3C2) return 0x3A3;
    if (c >= 0x430 && c <= 0x44F) return static_cast<char16_t>(c - 0x20);
    if (c >= 0x450 && c <= 0x45F) return static_cast<char16_t>(c - 0x50);
    return c;
}

bool equalsIgnoreCase(std::u16string_view a, std::u16string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t k = 0; k < a.size(); ++k) {
        // Lengths already match, so no index passes either view; equal units skip the folding.
        if (a[k] != b[k] && foldCase(a[k]) != foldCase(b[k])) return false;
    }
    return true;
}

std::string toAnsi(std::u16string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t k = 0; k < text.size(); ++k) {
        const char16_t c = text[k];
        if (c >= 0xD800 && c <= 0xDBFF && k + 1 < text.size() && text[k + 1] >= 0xDC00 && text[k + 1] <= 0xDFFF) {
            ++k;
            out += '?';
            continue;
        }
        const auto byte = text::unicodeToCp1252(c);
        out += byte ? static_cast<char>(*byte) : '?';
    }
    return out;
}

std::u16string fromAnsi(std::string_view text) {
    std::u16string out;
    out.reserve(text.size());
    for (char c : text) out += static_cast<char16_t>(text::cp1252ToUnicode(static_cast<unsigned char>(c)));
    return out;
}

namespace {

char16_t unitAt(const std::vector<std::uint8_t>& data, std::size_t k) {
    // Low byte first: bytes 0x41, 0x00 give 0x0041.
    return static_cast<char16_t>(data[2 * k] | (data[2 * k + 1] << 8));
}

// A high surrogate at k followed by a low one: one character, as toAnsi counts it.
bool pairAt(const std::vector<std::uint8_t>& data, std::size_t k, std::size_t units) {
    const char16_t c = unitAt(data, k);
    if (c < 0xD800 || c > 0xDBFF || k + 1 >= units) return false;
    const char16_t next = unitAt(data, k + 1);
    return next >= 0xDC00 && next <= 0xDFFF;
}

}  // namespace

std::size_t ansiStringSize(const std::vector<std::uint8_t>& data) {
    // Division drops an odd last byte: 7 bytes are 3 units, and 3 units holding one surrogate pair
    // come to 2 characters.
    const std::size_t units = data.size() / 2;
    std::size_t size = units;
    for (std::size_t k = 0; k < units; ++k) {
        if (pairAt(data, k, units)) {
            --size;
            ++k;
        }
    }
    return size;
}

void writeAnsiString(const std::vector<std::uint8_t>& data, std::uint8_t* out) {
    const std::size_t units = data.size() / 2;
    for (std::size_t k = 0; k < units; ++k) {
        const char16_t c = unitAt(data, k);
        // Most text is ASCII or Latin-1, which Windows-1252 holds at the same codes.
        if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) {
            *out++ = static_cast<std::uint8_t>(c);
        } else if (pairAt(data, k, units)) {
            *out++ = '?';
            // Skips the low half so the pair yields one byte, as ansiStringSize counted it.
            ++k;
        } else {
            const auto byte = text::unicodeToCp1252(c);
            *out++ = byte ? *byte : static_cast<std::uint8_t>('?');
        }
    }
}

std::string ansiStringData(const std::vector<std::uint8_t>& data) {
    // Sized first, so writeAnsiString fills the string in place and never writes past its end.
    std::string text(ansiStringSize(data), '\0');
    writeAnsiString(data, reinterpret_cast<std::uint8_t*>(text.data()));
    return text;
}

}  // namespace korvalen::platform::hive
