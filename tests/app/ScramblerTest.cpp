/*
 * Checks ScrambleText's per-byte shift and IsStorablePassword's character rules. Mode "ABC" adds
 * ScrambleOffset to each byte and "CBA" subtracts it. Any other mode string returns the text
 * unchanged, as does a byte whose shift would leave the range 0 to 255.
 */
#include <gtest/gtest.h>

#include "app/Scrambler.h"

using korvalen::FuncMod::IsStorablePassword;
using korvalen::FuncMod::ScrambleOffset;
using korvalen::FuncMod::ScrambleText;

TEST(ScrambleText, ShiftsEveryCharacterByTheOffsetAndBack) {
    const std::string text = "tamarack 123";
    const std::string scrambled = ScrambleText("ABC", text);
    ASSERT_EQ(scrambled.size(), text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Compared as unsigned char so that codes above 127 do not turn negative.
        EXPECT_EQ(static_cast<unsigned char>(scrambled[i]), static_cast<unsigned char>(text[i]) + ScrambleOffset);
    }
    EXPECT_EQ(ScrambleText("CBA", scrambled), text);
}

TEST(ScrambleText, RoundTripsEveryCodeThatCanBeShifted) {
    std::string all;
    // Stops at 255 - ScrambleOffset, the highest code that still fits after the upward shift.
    for (int c = 0; c <= 255 - ScrambleOffset; ++c) all += static_cast<char>(c);
    EXPECT_EQ(ScrambleText("CBA", ScrambleText("ABC", all)), all);
}

TEST(ScrambleText, OtherModesAndEmptyTextLeaveTheTextAlone) {
    // Modes are matched case-exactly and in full: "abc", "ABCD" and "AB" all pass the text
    // through.
    for (const char* mode : {"abc", "", "cba", "ABCD", "AB"}) EXPECT_EQ(ScrambleText(mode, "Secret"), "Secret") << mode;
    EXPECT_EQ(ScrambleText("ABC", ""), "");
    EXPECT_EQ(ScrambleText("CBA", ""), "");
}

TEST(ScrambleText, LeavesCodesThatWouldLeaveTheByteRangeUnchanged) {
    // One past the highest code that can be shifted: adding the offset would pass 255, so the byte
    // is kept. The low case is the same for "CBA" below ScrambleOffset.
    const std::string high(1, static_cast<char>(255 - ScrambleOffset + 1));
    EXPECT_EQ(ScrambleText("ABC", high), high);
    const std::string low(1, static_cast<char>(ScrambleOffset - 1));
    EXPECT_EQ(ScrambleText("CBA", low), low);
}

TEST(IsStorablePassword, AcceptsPrintableCodesAndRefusesControlsAndTheTopOfTheRange) {
    EXPECT_TRUE(IsStorablePassword("tamarack"));
    EXPECT_TRUE(IsStorablePassword(" caf\xE9 "));
    EXPECT_TRUE(IsStorablePassword(""));
    EXPECT_FALSE(IsStorablePassword("a\tb"));
    EXPECT_FALSE(IsStorablePassword("\x1B"));
    EXPECT_FALSE(IsStorablePassword("\x7F"));
    EXPECT_FALSE(IsStorablePassword("a\x81"));    // undefined in the code page: an invisible control
    EXPECT_TRUE(IsStorablePassword("\x80\x9F"));  // euro sign, Y diaeresis
    // A code that ScrambleText would leave unshifted cannot be stored, while the highest shiftable
    // code can.
    EXPECT_FALSE(IsStorablePassword(std::string(1, static_cast<char>(255 - ScrambleOffset + 1))));
    EXPECT_TRUE(IsStorablePassword(std::string(1, static_cast<char>(255 - ScrambleOffset))));
}
