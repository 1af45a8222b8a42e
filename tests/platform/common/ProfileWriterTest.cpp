/*
 * Checks ApplyProfileWrite, which rewrites one key's line in profile text and keeps every other
 * byte, through a table of cases whose names are matched ignoring case. Then checks
 * ProfileWriterOverFiles, which applies that edit to a file through the file system and returns 0
 * when it cannot write.
 */
#include <gtest/gtest.h>

#include "fakes/FakeFileSystem.h"
#include "platform/ProfileWriterOverFiles.h"
#include "platform/RuntimeError.h"

using korvalen::platform::ApplyProfileWrite;

namespace {

// name becomes the test's name suffix through the lambda at the end of INSTANTIATE_TEST_SUITE_P,
// so it must be a valid test name and unique.
struct EditCase {
    const char* name;
    std::string before;
    std::string section, key, value;
    std::string after;
};

class ProfileEdit : public ::testing::TestWithParam<EditCase> {};

}  // namespace

TEST_P(ProfileEdit, WritesTheEntryAndKeepsEveryOtherByte) {
    const auto& c = GetParam();
    // Each case compares the whole text, so a change to any byte outside the edited line fails it.
    EXPECT_EQ(ApplyProfileWrite(c.before, c.section, c.key, c.value, korvalen::platform::NameCase::Ignored), c.after);
}

// The cases set the rules: the rewritten line takes the caller's key spelling (SALT becomes Salt)
// while the header keeps the file's; a new key goes after the section's last non-blank line; a new
// section goes at the end; a missing final line end is added as CRLF; other line ends stay; "key"
// does not match "key2"; blanks around names are ignored when matching, and a matched line is
// rewritten as key=value.
INSTANTIATE_TEST_SUITE_P(
    Cases, ProfileEdit,
    ::testing::Values(
        EditCase{"ReplacesInPlace", "[Korvalen]\r\nPassword=aaa\r\nSalt=bbb\r\n", "Korvalen", "Salt", "ccc",
                 "[Korvalen]\r\nPassword=aaa\r\nSalt=ccc\r\n"},
        EditCase{"MatchesSectionAndKeyIgnoringCase", "[KORVALEN]\r\npassword=aaa\r\nSALT=bbb\r\n", "korvalen", "Salt",
                 "x", "[KORVALEN]\r\npassword=aaa\r\nSalt=x\r\n"},
        EditCase{"FirstMatchingSectionOnly", "[A]\r\nk=1\r\n[B]\r\nk=2\r\n", "b", "K", "3",
                 "[A]\r\nk=1\r\n[B]\r\nK=3\r\n"},
        EditCase{"AddsAMissingKeyAtTheEndOfItsSection", "[DLL]\r\nA.DLL=NULL*E\r\nNULL*E\r\n[DRV]\r\nNULL*E\r\n", "DLL",
                 "b.dll", "v*E", "[DLL]\r\nA.DLL=NULL*E\r\nNULL*E\r\nb.dll=v*E\r\n[DRV]\r\nNULL*E\r\n"},
        EditCase{"AddsBeforeTrailingBlankLines", "[A]\r\nx=1\r\n\r\n[B]\r\n", "A", "y", "2",
                 "[A]\r\nx=1\r\ny=2\r\n\r\n[B]\r\n"},
        EditCase{"AddsAMissingSectionAtTheEnd", "//c\r\n\r\n[DLL]\r\nNULL*E\r\n", "OCX", "a.ocx", "v",
                 "//c\r\n\r\n[DLL]\r\nNULL*E\r\n[OCX]\r\na.ocx=v\r\n"},
        EditCase{"StartsAnEmptyFile", "", "S", "k", "v", "[S]\r\nk=v\r\n"},
        EditCase{"EndsAnUnterminatedLastLine", "[Korvalen]\r\nSalt=old", "Korvalen", "Salt", "new",
                 "[Korvalen]\r\nSalt=new\r\n"},
        EditCase{"KeepsOtherLineEnds", "[A]\nx=1\rk=2\r\n", "A", "k", "3", "[A]\nx=1\rk=3\r\n"},
        EditCase{"KeyNotConfusedWithALongerKey", "[S]\r\nkey2=1\r\n", "S", "key", "v", "[S]\r\nkey2=1\r\nkey=v\r\n"},
        EditCase{"TrimsBlanksAroundKeysAndHeaders", " [ S ] \r\n  k  = 1\r\n", "S", "k", "2", " [ S ] \r\nk=2\r\n"}),
    [](const ::testing::TestParamInfo<EditCase>& c) { return std::string(c.param.name); });

TEST(ProfileWriterOverFiles, ReplacesTheFileAtomically) {
    korvalen::fakes::FakeFileSystem fs;
    korvalen::platform::ProfileWriterOverFiles writer(fs);
    fs.addFile("C:\\App\\Korvalen.dat", "[Korvalen]\r\nSalt=old\r\n");

    EXPECT_NE(writer.WritePrivateProfileStringA("Korvalen", "Salt", "new", "C:\\App\\Korvalen.dat"), 0);
    EXPECT_EQ(fs.content("C:\\App\\Korvalen.dat"), "[Korvalen]\r\nSalt=new\r\n");
    EXPECT_EQ(fs.replaceCount, 1);

    // A failure just before the replacement is committed must leave the earlier content whole and
    // make the write return 0.
    fs.beforeReplaceCommit = [](const std::string&) {
        throw korvalen::platform::RuntimeError(korvalen::platform::kDiskFull, "crash before the rename");
    };
    EXPECT_EQ(writer.WritePrivateProfileStringA("Korvalen", "Salt", "lost", "C:\\App\\Korvalen.dat"), 0);
    EXPECT_EQ(fs.content("C:\\App\\Korvalen.dat"), "[Korvalen]\r\nSalt=new\r\n");
}

TEST(ProfileWriterOverFiles, CreatesAMissingFileAndFailsInAMissingFolder) {
    korvalen::fakes::FakeFileSystem fs;
    korvalen::platform::ProfileWriterOverFiles writer(fs);
    fs.addFolder("C:\\App");
    // A missing file in an existing folder is created.
    EXPECT_NE(writer.WritePrivateProfileStringA("S", "k", "v", "C:\\App\\new.ini"), 0);
    EXPECT_EQ(fs.content("C:\\App\\new.ini"), "[S]\r\nk=v\r\n");
    // A missing folder is a failure, not a reason to create it.
    EXPECT_EQ(writer.WritePrivateProfileStringA("S", "k", "v", "C:\\Missing\\new.ini"), 0);
    fs.makeUnreadable("C:\\App\\new.ini");
    // An existing file that cannot be read is refused as well.
    EXPECT_EQ(writer.WritePrivateProfileStringA("S", "k", "w", "C:\\App\\new.ini"), 0);
}
