#include "text/Utf16.h"

#include <gtest/gtest.h>

#include <string>

namespace korvalen::text {
namespace {

TEST(Utf16, BecomesWindows1252WithQuestionMarksForTheRest) {
    const struct {
        std::u16string units;
        std::string cp1252;
    } cases[] = {
        {u"C:\\Windows", "C:\\Windows"},
        {u"caf\u00e9 \u20ac \u2013", "caf\xE9 \x80 \x96"},  // Latin-1 and the 0x80 row
        {u"\u03a9\u4e2d", "??"},
        {u"a\U0001F600b", "a?b"},                                 // a surrogate pair is one character
        {std::u16string(u"a") + char16_t{0xD800} + u"b", "a?b"},  // a high surrogate alone
        {std::u16string(u"a") + char16_t{0xDC00}, "a?"},          // a low surrogate alone
    };
    for (const auto& c : cases) {
        EXPECT_EQ(utf16ToCp1252(c.units), c.cp1252);
        std::string bytes;
        for (char16_t u : c.units) {
            bytes += static_cast<char>(u & 0xFF);
            bytes += static_cast<char>(u >> 8);
        }
        EXPECT_EQ(utf16LeToCp1252(bytes), c.cp1252);
        EXPECT_EQ(utf16LeToCp1252(bytes + 'x'), c.cp1252);  // an odd last byte is no unit
    }
}

}  // namespace
}  // namespace korvalen::text
