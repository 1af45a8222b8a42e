/*
 * Checks the media layer against the real system: an MCI command on an alias never opened returns
 * a nonzero code whose text comes from the system, and short path lookup works only for files that
 * exist. The short path must contain no spaces and must still name the file, and the returned
 * lengths follow the system's rules for a buffer that fits and one that does not.
 */
#include "platform/win32/Win32Media.h"
#include "Win32TestFolder.h"

#include <gtest/gtest.h>

#include <string>

namespace korvalen::platform::win32 {
namespace {

TEST(Win32MediaTest, CommandErrorsComeWithTheSystemsTexts) {
    Win32Media media;
    char reply[128] = "untouched";
    const std::uint32_t error = media.mciSendStringA("status korvalen_no_such_alias mode", reply, sizeof reply, 0);
    EXPECT_NE(error, 0u) << "an alias that was never opened";
    char text[256] = {};
    EXPECT_TRUE(media.mciGetErrorStringA(error, text, sizeof text));
    EXPECT_GT(std::string(text).size(), 0u);
    // With no buffer the error text cannot be delivered, so the call reports failure.
    EXPECT_FALSE(media.mciGetErrorStringA(error, nullptr, 0));
}

TEST(Win32MediaTest, ShortPathsOfExistingFilesOnly) {
    testing::TestFolder folder;
    folder.write("A long video name.mpg", "x");
    Win32Media media;
    char shortPath[MAX_PATH] = {};
    const std::uint32_t length = media.GetShortPathNameA(folder / "A long video name.mpg", shortPath, MAX_PATH);
    ASSERT_GT(length, 0u);
    // On success the returned length leaves out the terminating NUL.
    EXPECT_EQ(length, std::string(shortPath).size());
    EXPECT_EQ(std::string(shortPath).find(' '), std::string::npos) << shortPath;
    EXPECT_NE(::GetFileAttributesA(shortPath), INVALID_FILE_ATTRIBUTES) << "the short path names the same file";
    EXPECT_EQ(media.GetShortPathNameA(folder / "missing.mpg", shortPath, MAX_PATH), 0u);
    // A buffer too small: the size it needs, with the NUL.
    EXPECT_EQ(media.GetShortPathNameA(folder / "A long video name.mpg", shortPath, 2), length + 1);
}

}  // namespace
}  // namespace korvalen::platform::win32
