/*
 * Tests decodeUtf8, which reads one character at index i, returns it or nullopt for a malformed
 * sequence, and always moves i forward. The cases fix how far it moves on each kind of error: a
 * broken sequence moves one byte, so the next byte is read again, while an overlong form, a
 * surrogate or a code point past U+10FFFF is skipped whole.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string_view>

#include "text/Utf8.h"

using korvalen::text::decodeUtf8;

namespace {

// One case: a label for failure messages, the input bytes, the expected character or nullopt, and
// how far i must move.
struct DecodeCase {
    const char* what;
    std::string_view bytes;
    std::optional<char32_t> character;
    std::size_t advance;
};

}  // namespace

// How far a malformed sequence moves decides which of the bytes after it are read again.
TEST(Utf8, DecodesOneCharacterAndMovesPastWhatItRead) {
    const DecodeCase cases[] = {
        {"ASCII", "A\xC3\xA9", U'A', 1},
        {"two bytes", "\xC3\xA9x", U'\u00E9', 2},
        {"three bytes", "\xE2\x82\xAC", U'\u20AC', 3},
        {"four bytes", "\xF0\x9F\x98\x80", U'\U0001F600', 4},
        {"highest character", "\xF4\x8F\xBF\xBF", U'\U0010FFFF', 4},
        {"continuation byte as lead",
         "\x80"
         "A",
         std::nullopt, 1},
        {"no such lead byte",
         "\xFF"
         "A",
         std::nullopt, 1},
        {"cut off at the end", "\xE2\x82", std::nullopt, 1},
        {"lead then ASCII",
         "\xC3"
         "A",
         std::nullopt, 1},
        {"bad third byte",
         "\xE2\x82"
         "A",
         std::nullopt, 1},
        {"overlong",
         "\xC0\x80"
         "A",
         std::nullopt, 2},
        {"surrogate", "\xED\xA0\x80", std::nullopt, 3},
        {"past U+10FFFF", "\xF4\x90\x80\x80", std::nullopt, 4},
    };
    // Every case starts at index 0 and decodes a single character.
    for (const auto& c : cases) {
        std::size_t i = 0;
        EXPECT_EQ(decodeUtf8(c.bytes, i), c.character) << c.what;
        EXPECT_EQ(i, c.advance) << c.what;
    }
}

// Starting at 1 skips the 'a'; the two calls take 2 and then 3 bytes, ending at 6, the size of the
// text.
TEST(Utf8, DecodesFromTheMiddleOfText) {
    const std::string_view text = "a\xC3\xA9\xE2\x82\xAC";
    std::size_t i = 1;
    EXPECT_EQ(decodeUtf8(text, i), U'\u00E9');
    EXPECT_EQ(decodeUtf8(text, i), U'\u20AC');
    EXPECT_EQ(i, text.size());
}
