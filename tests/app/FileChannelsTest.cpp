/*
 * Checks the numbered file channels and ListFolder against a fake file system. Each file mode is
 * opened on a channel, then read or written and closed. Failures arrive as RuntimeError numbers,
 * and errorNumberOf turns them into values that can be compared with the platform constants.
 */
#include <gtest/gtest.h>

#include "app/Dir.h"
#include "app/FileChannels.h"
#include "fakes/FakeFileSystem.h"
#include "platform/RuntimeError.h"

using namespace korvalen;
using platform::OpenMode;
using platform::RuntimeError;

namespace {

// Runs f and gives the number of the RuntimeError it throws, or 0 when f returns normally; any
// other exception type passes through to the test.
int errorNumberOf(const std::function<void()>& f) {
    try {
        f();
    } catch (const RuntimeError& e) {
        return e.number();
    }
    return 0;
}

}  // namespace

TEST(FileChannels, OpeningAnOpenChannelFailsAndClosingAClosedOneDoesNothing) {
    fakes::FakeFileSystem fs;
    fs.addFile("C:\\A\\x.txt", "hello");
    FileChannels channels(fs);
    // Closing channel 9 before it was ever opened must not throw.
    channels.close(9);
    channels.open(9, "C:\\A\\x.txt", OpenMode::Input);
    EXPECT_EQ(errorNumberOf([&] { channels.open(9, "C:\\A\\x.txt", OpenMode::Input); }), platform::kFileAlreadyOpen);
    // Only channel 9 is in use, so the free number found is still 1.
    EXPECT_EQ(channels.freeFile(), 1);
    // lof gives the file's length in bytes: "hello" is 5.
    EXPECT_EQ(channels.lof(9), 5u);
    EXPECT_EQ(channels.readToEnd(9), "hello");
    channels.close(9);
    channels.close(9);
    EXPECT_FALSE(channels.isOpen(9));
    // Once closed, the channel no longer gives a length and reports a bad file number instead.
    EXPECT_EQ(errorNumberOf([&] { channels.lof(9); }), platform::kBadFileNameOrNumber);
}

TEST(FileChannels, ModesCreateTruncateAndAppendAsTheirNamesSay) {
    fakes::FakeFileSystem fs;
    fs.addFolder("C:\\A");
    FileChannels channels(fs);
    // Input never creates a file, and the failed open leaves the channel closed.
    EXPECT_EQ(errorNumberOf([&] { channels.open(1, "C:\\A\\new.txt", OpenMode::Input); }), platform::kFileNotFound);
    EXPECT_FALSE(channels.isOpen(1));
    channels.open(1, "C:\\A\\new.txt", OpenMode::Append);
    channels.printLine(1, "one");
    channels.close(1);
    // The differently cased path reaches the same file, and Append writes after "one\r\n";
    // printLine ends each line with CR LF.
    channels.open(1, "C:\\a\\NEW.TXT", OpenMode::Append);
    channels.printLine(1, "two");
    channels.close(1);
    EXPECT_EQ(fs.content("C:\\A\\new.txt"), "one\r\ntwo\r\n");
    // Output empties an existing file even when nothing is printed.
    channels.open(1, "C:\\A\\new.txt", OpenMode::Output);
    channels.close(1);
    EXPECT_EQ(fs.content("C:\\A\\new.txt"), "");
    // Binary creates a missing file, as Append does.
    channels.open(3, "C:\\A\\made.dat", OpenMode::Binary);
    channels.close(3);
    EXPECT_EQ(fs.content("C:\\A\\made.dat"), "");
    // A missing parent folder gives kPathNotFound rather than kFileNotFound.
    EXPECT_EQ(errorNumberOf([&] { channels.open(2, "C:\\Missing\\x", OpenMode::Output); }), platform::kPathNotFound);
}

TEST(ListFolder, PutsDotEntriesFirstThenNamesInCaseInsensitiveOrderAndFiltersAttributes) {
    fakes::FakeFileSystem fs;
    fs.addFile("C:\\Windows\\System\\b.dll", "1");
    fs.addFile("C:\\Windows\\System\\A.DLL", "22");
    fs.addFile("C:\\Windows\\System\\c.sys", "", platform::kAttrHidden);
    fs.addFile("C:\\Windows\\System\\d.sys", "", platform::kAttrSystem);
    fs.addFolder("C:\\Windows\\System\\Zed.SYS");
    // The trailing backslash is accepted, and kAttrDirectory adds folders to the normal files. The
    // hidden c.sys and the system d.sys are still left out.
    const auto withFolders = ListFolder(fs, "C:\\Windows\\System\\", platform::kAttrDirectory);
    std::vector<std::string> names;
    for (const auto& e : withFolders) names.push_back(e.name);
    EXPECT_EQ(names, (std::vector<std::string>{".", "..", "A.DLL", "b.dll", "Zed.SYS"}));

    // kAttrNormal gives only the two plain files, with no dot entries and no folder.
    const auto filesOnly = ListFolder(fs, "C:\\Windows\\System", platform::kAttrNormal);
    ASSERT_EQ(filesOnly.size(), 2u);
    // Four entries: A.DLL and b.dll together with the hidden and system files, but no folder or
    // dot entries.
    EXPECT_EQ(ListFolder(fs, "C:\\Windows\\System", platform::kAttrHidden | platform::kAttrSystem).size(), 4u);
    // A folder that does not exist gives an empty list rather than an error.
    EXPECT_TRUE(ListFolder(fs, "C:\\Nowhere\\", platform::kAttrDirectory).empty());
}
