/*
 * Drives start-up through GateFormLoad on a fake program to check how the password file is
 * created, read, rewritten, made private and refused. The file holds a header line, a Password=
 * line of eight scrambled filler characters and a Salt= line with the scrambled password, each
 * ending in CR LF; passwordFileWith builds that layout. GetStoredPassword reads the Salt value
 * back, and the PasswordHold channel stays open on the file between reads. Tests check the dialogs
 * shown and the fake file system's counters: replaceCount, bytesRead, tidied and the set of
 * private paths.
 */
#include <gtest/gtest.h>

#include "app/DataFiles.h"
#include "app/PasswordFile.h"
#include "app/Scrambler.h"
#include "app/Startup.h"
#include "fakes/FakeGateView.h"
#include "fakes/TestProgram.h"
#include "platform/RuntimeError.h"
#include "text/Text.h"

using namespace korvalen;
using FuncMod::GetStoredPassword;
using FuncMod::ScrambleText;

namespace {

const std::string kFolder = "C:\\Korvalen";
const std::string kPasswordFile = "C:\\Korvalen\\Korvalen.dat";
const std::string kFirstRunText = "This is your first time using Korvalen.  The password is: \rtamarack";

// A program whose integrity database already exists, so start-up shows only password messages.
struct PreparedProgram : fakes::TestProgram {
    PreparedProgram() { files.addFile("C:\\Korvalen\\Integrity.dat", ""); }
};

using NullGate = fakes::FakeGateView;

// The filler "abcdefgh" is eight characters, so the Salt line starts at the same offset, 29, as in
// a file written at first run.
std::string passwordFileWith(const std::string& password) {
    return "[Korvalen]\r\nPassword=" + ScrambleText("ABC", "abcdefgh") + "\r\nSalt=" + ScrambleText("ABC", password) +
           "\r\n";
}

class PasswordFileTest : public ::testing::Test {
protected:
    // A fresh gate view is used for each start-up; GateFormLoad runs the whole start-up sequence.
    void load() {
        NullGate gate;
        GateFormLoad(t.program, gate);
    }
    PreparedProgram t;
};

}  // namespace

TEST_F(PasswordFileTest, FirstStartWritesTheDefaultPasswordAndAnnouncesIt) {
    load();
    ASSERT_EQ(t.dialogs.texts(), std::vector<std::string>{kFirstRunText});
    const auto file = t.files.content(kPasswordFile);
    ASSERT_TRUE(file);
    // 46 bytes: "[Korvalen]\r\nPassword=" is 21, the filler 8, "\r\nSalt=" 7, "tamarack" 8 and the
    // closing CR LF 2.
    EXPECT_EQ(file->size(), 46u);
    EXPECT_EQ(file->substr(0, 21), "[Korvalen]\r\nPassword=");
    EXPECT_EQ(file->substr(29), "\r\nSalt=" + ScrambleText("ABC", "tamarack") + "\r\n");
    // The filler is drawn from codes 35..122 before scrambling.
    for (char c : ScrambleText("CBA", file->substr(21, 8))) {
        EXPECT_GE(static_cast<unsigned char>(c), 35);
        EXPECT_LE(static_cast<unsigned char>(c), 122);
    }
    // The hold channel is left open on the file after start-up.
    EXPECT_TRUE(t.program.channels.isOpen(Channel::PasswordHold));
    EXPECT_EQ(GetStoredPassword(t.program), "tamarack");
    EXPECT_EQ(t.dialogs.shown.size(), 1u);
    EXPECT_EQ(t.files.replaceCount, 1) << "the file is written whole, once";
    // A newly written file is made private as well.
    EXPECT_TRUE(t.files.isPrivate(kPasswordFile));
}

TEST_F(PasswordFileTest, AnExistingPasswordFileIsMadePrivate) {
    t.files.addFile(kPasswordFile, passwordFileWith("mine"));
    load();
    EXPECT_TRUE(t.files.isPrivate(kPasswordFile));
}

TEST_F(PasswordFileTest, FirstRunsWithoutRandomizeDrawTheSameFiller) {
    load();
    PreparedProgram other;
    NullGate gate;
    GateFormLoad(other.program, gate);
    // Without seeding, each fresh program draws the same filler, so the whole files compare equal.
    EXPECT_EQ(t.files.content(kPasswordFile), other.files.content(kPasswordFile));
}

TEST_F(PasswordFileTest, TheDefaultPasswordIsASetting) {
    // The setting replaces the default both in the first-run message and in what is stored.
    t.runtime.settings[FuncMod::DefaultPasswordSetting] = "juniper";
    load();
    EXPECT_EQ(t.dialogs.texts().at(0), "This is your first time using Korvalen.  The password is: \rjuniper");
    EXPECT_EQ(GetStoredPassword(t.program), "juniper");
}

TEST_F(PasswordFileTest, AppPathGetsExactlyOneBackslash) {
    for (const std::string& appPath :
         {std::string("C:\\Korvalen"), std::string("C:\\Korvalen\\"), std::string("D:\\")}) {
        fakes::TestProgram p;
        p.runtime.appPath = appPath;
        p.files.addFolder(appPath);
        NullGate gate;
        GateFormLoad(p.program, gate);
        // Adds one backslash only when the path lacks one: "C:\\Korvalen" becomes
        // "C:\\Korvalen\\", while "C:\\Korvalen\\" and "D:\\" stay as they are.
        const std::string folder = appPath.back() == '\\' ? appPath : appPath + "\\";
        EXPECT_EQ(p.program.state.AppPath, folder);
        EXPECT_EQ(p.program.state.PasswordFile, folder + "Korvalen.dat");
        EXPECT_EQ(p.program.state.IntegrityFile, folder + "Integrity.dat");
    }
}

TEST_F(PasswordFileTest, DataFilesLiveInTheDataFolderNotBesideTheExecutable) {
    fakes::TestProgram p;
    p.runtime.appPath = "C:\\Program Files\\Korvalen";
    p.runtime.dataFolder = "C:\\Users\\me\\AppData\\Local\\Korvalen";
    p.files.addFolder(p.runtime.dataFolder);
    NullGate gate;
    GateFormLoad(p.program, gate);
    // When a data folder is given it wins over the program's own folder, and state.AppPath holds
    // it with a backslash added.
    EXPECT_EQ(p.program.state.AppPath, p.runtime.dataFolder + "\\");
    EXPECT_TRUE(p.files.content(p.runtime.dataFolder + "\\Korvalen.dat"));
    EXPECT_FALSE(p.files.content(p.runtime.appPath + "\\Korvalen.dat"));
}

TEST_F(PasswordFileTest, ReadsBackWhatTheFileHolds) {
    struct Case {
        std::string file;
        std::string expected;
    };
    // Only surrounding spaces are trimmed: inner spaces and a leading tab stay. In the last case
    // the four skipped characters are "[Kor", and the file's closing CR LF is dropped as on any
    // last line. The whole remaining slice is unscrambled, header text included.
    const std::vector<Case> cases = {
        {passwordFileWith("  two words "), "two words"},
        {passwordFileWith("\tTab"), "\tTab"},
        // A last line without its CR LF loses its last two characters.
        {"[Korvalen]\r\nPassword=x\r\nSalt=" + ScrambleText("ABC", "secret"), "secr"},
        // The key is found case-exactly: otherwise the text runs from the fifth character.
        {"[Korvalen]\r\nsalt=" + ScrambleText("ABC", "pw") + "\r\n",
         ScrambleText("CBA", "valen]\r\nsalt=" + ScrambleText("ABC", "pw"))},
    };
    for (const auto& c : cases) {
        PreparedProgram p;
        p.files.addFile(kPasswordFile, c.file);
        NullGate gate;
        GateFormLoad(p.program, gate);
        // No dialog means the file was taken as it stands, not set up again.
        EXPECT_TRUE(p.dialogs.shown.empty());
        EXPECT_EQ(GetStoredPassword(p.program), c.expected);
    }
}

TEST_F(PasswordFileTest, AFileWithoutAReadablePasswordIsSetUpAgain) {
    // Each content gives no readable password, so start-up sets the file up again with the default
    // and shows the first-run message.
    const std::vector<std::string> damaged = {
        "",                      // left behind by a run stopped at the first-run message
        "[Korvalen]\r\nSalt=",   // nothing after the key
        "[Korvalen]\r\nSalt=x",  // one character: not even the line end
        "abc",                   // no key, fewer than six characters
    };
    for (const auto& content : damaged) {
        PreparedProgram p;
        p.files.addFile(kPasswordFile, content);
        NullGate gate;
        GateFormLoad(p.program, gate);
        EXPECT_EQ(p.dialogs.texts(), std::vector<std::string>{kFirstRunText}) << content.size();
        EXPECT_EQ(GetStoredPassword(p.program), "tamarack");
    }
}

TEST_F(PasswordFileTest, ALargeFileIsReadFromItsStartAndKept) {
    // 8 MiB is far beyond the 64 KiB that a single read takes from the start of the file.
    constexpr std::size_t kLarge = std::size_t{8} * 1024 * 1024;
    const std::string padded = passwordFileWith("mine") + std::string(kLarge, ' ');
    const std::string unkeyed(kLarge, 'S');
    // Keyless worked case: the read takes 65536 bytes, skips 4 and drops the last 2, leaving 65530
    // 'S' characters that are then unscrambled.
    const struct {
        const std::string* file;
        std::string expected;
    } cases[] = {
        {&padded, "mine"},  // what follows the password's line is not part of it
        // Without the key the password runs from the fifth character to the end of what is read.
        {&unkeyed, ScrambleText("CBA", std::string(64 * 1024 - 6, 'S'))},
    };
    for (const auto& c : cases) {
        PreparedProgram p;
        p.files.addFile(kPasswordFile, *c.file);
        NullGate gate;
        GateFormLoad(p.program, gate);
        EXPECT_TRUE(p.dialogs.shown.empty()) << "no first-run set-up";
        EXPECT_EQ(GetStoredPassword(p.program), c.expected);
        // The large file is left untouched: no replacement and no private rewrite of its content.
        EXPECT_EQ(p.files.content(kPasswordFile), *c.file);
        EXPECT_EQ(p.files.replaceCount, 0);
        EXPECT_LE(p.files.bytesRead, 3u * 64 * 1024) << "three reads of the file's start, never the whole file";
    }
}

TEST_F(PasswordFileTest, BinaryContentReadsBackWithoutFailing) {
    std::string garbage;
    // 37 is odd, so i * 37 modulo 256 visits every byte value, and 512 steps give each of the 256
    // codes twice.
    for (int i = 0; i < 512; ++i) garbage += static_cast<char>((i * 37) & 0xFF);
    t.files.addFile(kPasswordFile, garbage);
    load();
    EXPECT_TRUE(t.dialogs.shown.empty()) << "binary content is read, not replaced";
    // The expectation follows the keyless rule: skip four bytes, drop the last two, unscramble,
    // then trim blanks.
    const std::string expected = text::trimBlanks(ScrambleText("CBA", garbage.substr(4, garbage.size() - 6)));
    EXPECT_EQ(GetStoredPassword(t.program), expected);
}

TEST_F(PasswordFileTest, AMissingFileAtACheckRunsTheSetUpAgain) {
    t.files.addFile(kPasswordFile, passwordFileWith("changed"));
    load();
    EXPECT_EQ(GetStoredPassword(t.program), "changed");
    // The file is deleted between reads, so the next read sets it up again with the default and
    // shows the first-run message once.
    t.files.remove(kPasswordFile);
    EXPECT_EQ(GetStoredPassword(t.program), "tamarack");
    EXPECT_EQ(t.dialogs.texts(), std::vector<std::string>{kFirstRunText});
}

TEST_F(PasswordFileTest, ReadingYieldsOnceWithTheHoldClosed) {
    load();
    bool holdOpenDuringYield = true;
    // Records whether the hold is open at the moment the read yields.
    t.events.onYield = [&](int) { holdOpenDuringYield = t.program.channels.isOpen(Channel::PasswordHold); };
    const int before = t.events.yields;
    GetStoredPassword(t.program);
    EXPECT_EQ(t.events.yields - before, 1);
    // The hold is closed during the yield and open again after the read.
    EXPECT_FALSE(holdOpenDuringYield);
    EXPECT_TRUE(t.program.channels.isOpen(Channel::PasswordHold));
}

TEST_F(PasswordFileTest, AReadOnlyFolderAtFirstRunFailsBeforeAnythingIsWritten) {
    // Start-up throws before it creates the file or shows the first-run message.
    t.files.makeReadOnlyFolder(kFolder);
    NullGate gate;
    EXPECT_THROW(GateFormLoad(t.program, gate), platform::RuntimeError);
    EXPECT_FALSE(t.files.exists(kPasswordFile));
    EXPECT_TRUE(t.dialogs.shown.empty());
}

TEST_F(PasswordFileTest, ACrashWhileWritingLeavesTheEmptyFileAndTheNextStartSetsUpAgain) {
    // Throwing before the commit leaves the empty file made earlier in place of a written one.
    t.files.beforeReplaceCommit = [](const std::string&) {
        throw platform::RuntimeError(platform::kDiskFull, "crash");
    };
    NullGate gate;
    EXPECT_THROW(GateFormLoad(t.program, gate), platform::RuntimeError);
    EXPECT_EQ(t.files.content(kPasswordFile), "");

    t.files.beforeReplaceCommit = nullptr;
    PreparedProgram next;
    // The leftover empty content is copied into a fresh program to act as the next start, which
    // treats it like the damaged "" case.
    next.files.addFile(kPasswordFile, *t.files.content(kPasswordFile));
    GateFormLoad(next.program, gate);
    EXPECT_EQ(GetStoredPassword(next.program), "tamarack");
}

TEST_F(PasswordFileTest, SavingANewPasswordRewritesOnlyTheTwoValueLines) {
    load();
    const std::string before = *t.files.content(kPasswordFile);
    // The password is stored untrimmed. Its length is 8, so the file is again 38 fixed bytes plus
    // 8.
    ASSERT_TRUE(FuncMod::SaveNewPassword(t.program, " New Pw "));
    const std::string after = *t.files.content(kPasswordFile);
    EXPECT_EQ(after.size(), 38u + 8u);
    EXPECT_EQ(after.substr(0, 21), before.substr(0, 21));
    EXPECT_NE(after.substr(21, 8), before.substr(21, 8)) << "a fresh filler";
    EXPECT_EQ(after.substr(29), "\r\nSalt=" + ScrambleText("ABC", " New Pw ") + "\r\n");
    EXPECT_TRUE(t.program.channels.isOpen(Channel::PasswordHold));
    // Reading trims the stored " New Pw " to "New Pw".
    EXPECT_EQ(GetStoredPassword(t.program), "New Pw");
}

TEST_F(PasswordFileTest, AFailedSaveIsReportedAndKeepsTheOldPassword) {
    load();
    t.files.beforeReplaceCommit = [](const std::string&) { throw platform::RuntimeError(platform::kDiskFull, "full"); };
    // A failed commit makes SaveNewPassword return false, and the file keeps the earlier password.
    EXPECT_FALSE(FuncMod::SaveNewPassword(t.program, "other"));
    t.files.beforeReplaceCommit = nullptr;
    EXPECT_EQ(GetStoredPassword(t.program), "tamarack");
}

TEST_F(PasswordFileTest, OnlyTheCheckCommandReadsThePassword) {
    load();
    // Only the exact command "CheckPw" returns the password; any other gives an empty string, and
    // the hold stays open either way.
    EXPECT_EQ(FuncMod::PasswordCommand(t.program, "CheckPw"), "tamarack");
    EXPECT_EQ(FuncMod::PasswordCommand(t.program, "other"), "");
    EXPECT_TRUE(t.program.channels.isOpen(Channel::PasswordHold));
}

TEST_F(PasswordFileTest, TheGateUnloadClosesTheHold) {
    load();
    // GateFormUnload closes the hold that start-up opened.
    GateFormUnload(t.program);
    EXPECT_FALSE(t.program.channels.isOpen(Channel::PasswordHold));
}

TEST_F(PasswordFileTest, StartUpRemovesStaleTemporariesOfBothDataFiles) {
    load();
    // The password file is tidied first, then the integrity file.
    EXPECT_EQ(t.files.tidied, (std::vector<std::string>{kPasswordFile, "C:\\Korvalen\\Integrity.dat"}));
}

// A link, a file shared with others or a folder at a data file's path: start-up stops with a message
// naming what stands there (a folder is not taken for a folder that cannot be written), before
// anything is read, written or made private.
TEST_F(PasswordFileTest, WhatCannotBeADataFileIsRefusedBeforeAnythingIsReadOrWritten) {
    enum class Kind { Link, Shared, Folder };
    struct Case {
        Kind kind;
        const char* why;
    };
    const Case cases[] = {
        {Kind::Link,
         ": it is a link to another file.\r"
         "Put the file itself in its place, or remove the link, and start Korvalen again."},
        // Another user's file, or the user's own with a second name.
        {Kind::Shared,
         ": it belongs to another user or has a second name (a hard link).\r"
         "Put a file of your own in its place, or remove its other names, and start Korvalen again."},
        {Kind::Folder, ": it is a folder, not a file.\rMove or rename the folder, and start Korvalen again."},
    };
    const std::string folder = kFolder + "\\";
    // Each refusal kind is tried for both data files: six start-ups in all.
    for (const std::string name : {"Korvalen.dat", "Integrity.dat"}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(name + c.why);
            fakes::TestProgram p;
            switch (c.kind) {
                case Kind::Link: p.files.addLink(folder + name); break;
                case Kind::Shared:
                    p.files.addFile(folder + name, "[Korvalen]\r\n");
                    p.files.makeShared(folder + name);
                    break;
                case Kind::Folder: p.files.addFolder(folder + name); break;
            }
            // Maps the path start-up uses to the path the user sees, and the message names that
            // mapped path.
            p.runtime.userPaths[folder + name] = "/home/ann/.local/share/korvalen/" + name;
            NullGate gate;
            try {
                GateFormLoad(p.program, gate);
                ADD_FAILURE() << "start-up went on";
            } catch (const DataFileRefused& e) {
                EXPECT_EQ(std::string(e.what()),
                          "Korvalen will not use /home/ann/.local/share/korvalen/" + name + c.why);
            }
            EXPECT_TRUE(p.dialogs.shown.empty());
            EXPECT_EQ(p.files.replaceCount, 0);
            EXPECT_TRUE(p.files.privatePaths.empty());
            EXPECT_EQ(p.files.bytesRead, 0u);
            const std::string other = name == "Korvalen.dat" ? "Integrity.dat" : "Korvalen.dat";
            EXPECT_EQ(p.files.content(folder + other), std::nullopt) << "nothing was made beside it";
            // A shared file is refused without being read or changed, so its content stays as
            // added.
            if (c.kind == Kind::Shared) {
                EXPECT_EQ(p.files.content(folder + name), "[Korvalen]\r\n");
            }
        }
    }
}
