#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

namespace korvalen::text {

// Decodes one UTF-8 character at s[i] (i < s.size()) and moves i past it. A malformed sequence
// gives nullopt: a bad or cut-off sequence moves i one byte on, so the bytes after it are read
// again; a whole sequence that encodes no character (overlong, a surrogate, past U+10FFFF) is
// passed over as one.
//
// Inline because the hive parser calls it for every character of a large file.
inline std::optional<char32_t> decodeUtf8(std::string_view s, std::size_t& i) {
    const auto b0 = static_cast<unsigned char>(s[i]);
    if (b0 < 0x80) {
        ++i;
        return b0;
    }
    std::size_t extra = 0;
    char32_t cp = 0;
    if ((b0 & 0xE0) == 0xC0) {
        extra = 1;
        cp = b0 & 0x1Fu;
    } else if ((b0 & 0xF0) == 0xE0) {
        extra = 2;
        cp = b0 & 0x0Fu;
    } else if ((b0 & 0xF8) == 0xF0) {
        extra = 3;
        cp = b0 & 0x07u;
    } else {
        ++i;
        return std::nullopt;
    }
    if (s.size() - i <= extra) {
        ++i;
        return std::nullopt;
    }
    for (std::size_t k = 1; k <= extra; ++k) {
        const auto b = static_cast<unsigned char>(s[i + k]);
        if ((b & 0xC0) != 0x80) {
            ++i;
            return std::nullopt;
        }
        cp = (cp << 6) | (b & 0x3Fu);
    }
    constexpr char32_t kMin[] = {0, 0x80, 0x800, 0x10000};
    i += extra + 1;
    if (cp < kMin[extra] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return std::nullopt;
    return cp;
}

}  // namespace korvalen::text
