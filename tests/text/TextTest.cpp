/*
 * Tests the code page 1252 conversions to and from UTF-8, including the variant that refuses
 * rather than substitutes, and the case-insensitive comparison, trim and right helpers over code
 * page text.
 */
#include <gtest/gtest.h>

#include "text/Cp1252.h"
#include "text/Text.h"

using namespace korvalen::text;

TEST(Cp1252, RoundTripsEveryByteThroughUtf8) {
    for (int b = 0; b < 256; ++b) {
        const std::string one(1, static_cast<char>(b));
        // All 256 single bytes, NUL included, must survive UTF-8 and back unchanged.
        EXPECT_EQ(utf8ToCp1252(cp1252ToUtf8(one)), one) << b;
    }
}

TEST(Cp1252, ConvertsTheSpecialRowAndReplacesWhatItCannotHold) {
    EXPECT_EQ(cp1252ToUtf8("\x80"), "\xE2\x82\xAC");                    // euro sign
    EXPECT_EQ(utf8ToCp1252("\xE2\x82\xAC x \xC3\xA9"), "\x80 x \xE9");  // euro, e acute
    EXPECT_EQ(utf8ToCp1252("\xE4\xB8\xAD"), "?");                       // CJK ideograph
    // Each malformed byte, here a byte that cannot lead and a lead byte at the end, becomes one
    // "?".
    EXPECT_EQ(utf8ToCp1252("a\xFF"
                           "b\xC3"),
              "a?b?");  // malformed bytes
    // The Exact variant returns nullopt where the other would write "?".
    EXPECT_EQ(utf8ToCp1252Exact("\xE4\xB8\xAD"), std::nullopt);
    EXPECT_EQ(utf8ToCp1252Exact("ok"), "ok");
}

TEST(Text, UpperCaseFollowsTheCodePage) {
    EXPECT_EQ(toUpper("user32.dll"), "USER32.DLL");
    EXPECT_EQ(toUpper("\xE9\xF7\xFF\x9A"), "\xC9\xF7\x9F\x8A");  // e acute, division sign, y diaeresis, s caron
    EXPECT_TRUE(equalsIgnoreCase("Abc.Dll", "aBC.dLL"));
    EXPECT_FALSE(equalsIgnoreCase("abc", "abcd"));
    EXPECT_LT(compareIgnoreCase("apple", "Banana"), 0);
    EXPECT_EQ(findIgnoreCase("xx[dll]yy", "[DLL]"), 2u);
    EXPECT_EQ(findIgnoreCase("abc", "d"), std::string::npos);
}

TEST(Text, TrimRemovesBlanksOnly) {
    // Only spaces are trimmed: a tab stays, even at the end once the spaces after it are gone.
    EXPECT_EQ(trimBlanks("  a b \t "), "a b \t");
    EXPECT_EQ(trimBlanks("   "), "");
    EXPECT_EQ(right("USER.DLL", 4), ".DLL");
    // A count longer than the text returns the whole text.
    EXPECT_EQ(right("A", 4), "A");
}
