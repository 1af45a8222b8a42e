/*
 * Checks two layers of profile writing. First, ApplyProfileWrites, which folds a list of
 * section/key/value writes into profile text in one pass, is compared with ApplyProfileWrite
 * applied one write at a time, on fixed texts and on random ones. Then BatchingProfileWriter is
 * driven over the fake file system. Between begin(file) and end(), or inside a ProfileBatchScope,
 * writes to that one file are held and return 1, while writes to other files go straight through.
 * The held writes reach the file in one replacement at end, every kCommitEvery writes, or on
 * commit(). The fake's replaceCount and beforeReplaceCommit hook count replacements and make them
 * fail.
 */
#include <gtest/gtest.h>

#include <random>

#include "fakes/TestProgram.h"
#include "platform/ProfileWriterBatching.h"
#include "platform/ProfileWriterOverFiles.h"
#include "platform/RuntimeError.h"

namespace korvalen::platform {
namespace {

// The reference: each write sees the text left by the write before it, in order.
std::string applyOneByOne(std::string text, const std::vector<ProfileWrite>& writes, NameCase keyCase) {
    for (const auto& w : writes) text = ApplyProfileWrite(text, w.section, w.key, w.value, keyCase);
    return text;
}

TEST(ApplyProfileWrites, MatchesOneWriteAtATime) {
    // These cases press the batch against the one-by-one result: a section name in two letter
    // cases, a repeated key within one batch, a header repeated later in the file, padded names,
    // mixed line ends, keys holding "=" or "[", and a value holding a line break.
    const std::vector<std::pair<std::string, std::vector<ProfileWrite>>> cases = {
        {"", {{"DLL", "A.DLL", "x*E"}, {"dll", "b.dll", "y*E"}, {"SYS", "C.SYS", "z*E"}, {"DLL", "a.dll", "w*E"}}},
        {"//c\r\n\r\n[DLL]\r\nA.DLL=NULL*E\r\nNULL*E\r\n[DRV]\r\nNULL*E",
         {{"DLL", "a.dll", "1*E"}, {"DLL", "NEW.DLL", "2*E"}, {"DRV", "X.DRV", "3*E"}, {"OCX", "Y.OCX", "4*E"}}},
        {"[A]\r\nk=1\r\n\r\n\r\n[B]\r\n[a]\r\nk=dup\r\n", {{"a", "K", "2"}, {" A ", "n", "3"}, {"B", "n", "4"}}},
        {"[A]\nk = 1\rj=2\r\n", {{"A", " K ", "9"}, {"A", "j", "8"}, {"A", "m", "7"}}},
        {"[A]\r\nk=1\r\n", {{"A", "a=b", "x"}, {"A", "[k]", "y"}, {"A", "z", "line\r\nbreak"}}},  // one by one
    };
    for (const auto& [text, writes] : cases) {
        // Each case runs both with key names compared ignoring case and with case significant.
        for (const auto keyCase : {NameCase::Ignored, NameCase::Significant}) {
            EXPECT_EQ(ApplyProfileWrites(text, writes, keyCase), applyOneByOne(text, writes, keyCase))
                << testing::PrintToString(text);
        }
    }
}

TEST(ApplyProfileWrites, RandomTextsAndWritesMatchOneWriteAtATime) {
    std::mt19937 rng(2024);
    // Fragments that join into headers, broken brackets, blank lines, lone CR or LF and
    // record-like lines, so the random texts meet malformed input as well as good.
    const std::string pieces[] = {"[A]", "[b]",  "[ a ]", "[",  "]",  "k",  "K",      "j",       "=",          "1", " ",
                                  "\t",  "\r\n", "\r\n",  "\n", "\r", ";c", "NULL*E", "=NULL*E", "=7=7=7=7*E", "*E"};
    const std::string names[] = {"A", "a", "b", "B", " a", "C", "k", "K ", "j", "", "[x", "x]", "k=j", "[x]"};
    // Record values as the checker writes them ("=" among a checksum's characters), and others.
    const std::string values[] = {"1", "NULL*E", "=7=7=7=7*E", " NULL *E", "x=NULL*E"};
    // A fixed seed makes any failure repeat; the text printed with it is the one to reproduce.
    for (int round = 0; round < 4000; ++round) {
        std::string text;
        for (unsigned i = rng() % 30; i > 0; --i) text += pieces[rng() % std::size(pieces)];
        std::vector<ProfileWrite> writes;
        for (unsigned i = 1 + rng() % 6; i > 0; --i) {
            writes.push_back(
                {names[rng() % std::size(names)], names[rng() % std::size(names)], values[rng() % std::size(values)]});
        }
        // Even rounds ignore key case and odd rounds mind it.
        const auto keyCase = round % 2 == 0 ? NameCase::Ignored : NameCase::Significant;
        ASSERT_EQ(ApplyProfileWrites(text, writes, keyCase), applyOneByOne(text, writes, keyCase))
            << testing::PrintToString(text);
    }
}

struct Batching : ::testing::Test {
    fakes::TestProgram t;
    // Wraps the program's plain profile writer and the fake files, through which held writes reach
    // the file.
    BatchingProfileWriter writer{t.profile, t.files};
    const std::string file = "C:\\Korvalen\\Integrity.dat";
};

TEST_F(Batching, HeldWritesReachTheFileInOneReplacementAtEnd) {
    t.files.addFile(file, "[DLL]\r\nA.DLL=NULL*E\r\nNULL*E\r\n");
    {
        // The scope names the file in other letter cases, yet writes to file are still held, so
        // here the held file is matched without regard to case.
        ProfileBatchScope scope(writer, "c:\\korvalen\\INTEGRITY.DAT");
        EXPECT_EQ(writer.WritePrivateProfileStringA("DLL", "A.DLL", "1*E", file), 1);
        EXPECT_EQ(writer.WritePrivateProfileStringA("DLL", "B.DLL", "2*E", file), 1);
        EXPECT_EQ(t.files.replaceCount, 0);
        EXPECT_EQ(writer.WritePrivateProfileStringA("X", "k", "v", "C:\\Korvalen\\Other.ini"), 1);  // passes through
        EXPECT_EQ(t.files.replaceCount, 1);
    }
    // Closing the scope makes the one replacement for both held writes.
    EXPECT_EQ(t.files.replaceCount, 2);
    // A.DLL is changed in place, and B.DLL is added at the end of [DLL], after the line that has
    // no key.
    EXPECT_EQ(t.files.content(file), "[DLL]\r\nA.DLL=1*E\r\nNULL*E\r\nB.DLL=2*E\r\n");
    EXPECT_FALSE(writer.holding());
    writer.WritePrivateProfileStringA("DLL", "C.DLL", "3*E", file);  // nothing held: written at once
    EXPECT_EQ(t.files.replaceCount, 3);
}

TEST_F(Batching, FailedCommitKeepsTheOldFileAndRetries) {
    t.files.addFile(file, "[DLL]\r\n");
    writer.begin(file);
    writer.WritePrivateProfileStringA("DLL", "A.DLL", "1*E", file);
    t.files.beforeReplaceCommit = [](const std::string&) { throw RuntimeError(kDiskFull, "Disk full"); };
    // A failed commit reports false, leaves the file as it was and keeps the write held.
    EXPECT_FALSE(writer.commit());
    EXPECT_EQ(t.files.content(file), "[DLL]\r\n");
    EXPECT_EQ(writer.pending(), 1u);
    t.files.beforeReplaceCommit = nullptr;
    // CommitHeldProfileWrites tries the held write again once the failure is gone.
    EXPECT_TRUE(CommitHeldProfileWrites(writer));
    EXPECT_EQ(t.files.content(file), "[DLL]\r\nA.DLL=1*E\r\n");
    writer.end();
}

// A full disk: each try rewrites the whole file, so a failed batch is tried again with the next
// batch, not at every write after it.
TEST_F(Batching, FailedCommitIsTriedAgainAtTheNextBatchNotAtEveryWrite) {
    t.files.addFile(file, "[DLL]\r\n");
    int attempts = 0;
    t.files.beforeReplaceCommit = [&](const std::string&) {
        ++attempts;
        throw RuntimeError(kDiskFull, "Disk full");
    };
    writer.begin(file);
    const std::size_t writes = 2 * BatchingProfileWriter::kCommitEvery + 10;
    for (std::size_t i = 0; i < writes; ++i)
        writer.WritePrivateProfileStringA("DLL", "F" + std::to_string(i), "v", file);
    // Two automatic tries, one per kCommitEvery writes, each failing, with no tries on the writes
    // between them.
    EXPECT_EQ(attempts, 2);
    EXPECT_EQ(writer.pending(), writes);
    // end() makes one last try and returns how many writes it could not save.
    EXPECT_EQ(writer.end(), writes) << "every write is owned up to as unwritten";
    EXPECT_EQ(attempts, 3);
    EXPECT_EQ(t.files.content(file), "[DLL]\r\n");

    // Space again after the first failure: the held writes go in with the next batch, and a
    // later failure counts only what is still held.
    attempts = 0;
    bool full = true;
    t.files.beforeReplaceCommit = [&](const std::string&) {
        ++attempts;
        if (full) throw RuntimeError(kDiskFull, "Disk full");
    };
    // The same writer can begin a new batch after end().
    ProfileBatchScope scope(writer, file);
    for (std::size_t i = 0; i < writes; ++i) {
        // Space returns before the second automatic try and runs out again before the last ten
        // writes.
        if (i == BatchingProfileWriter::kCommitEvery + 1) full = false;
        if (i == 2 * BatchingProfileWriter::kCommitEvery + 1) full = true;
        writer.WritePrivateProfileStringA("DLL", "F" + std::to_string(i), "v", file);
    }
    // The first automatic try fails, the second writes every held record, including those from the
    // failed try, and close() fails with only the last ten still held.
    EXPECT_FALSE(scope.close());
    EXPECT_EQ(scope.unwritten(), 10u);
    EXPECT_EQ(attempts, 3);
    const std::string written = *t.files.content(file);
    // F0, held through the failed first try, reached the file with the second.
    EXPECT_NE(written.find("\r\nF0=v\r\n"), std::string::npos);
    EXPECT_NE(written.find("\r\nF1999=v\r\n"), std::string::npos);
    EXPECT_EQ(written.find("\r\nF2000=v"), std::string::npos);
}

// Another process's update between reading the file and replacing it would be lost: both writers
// replace the file only while they hold its update lock.
TEST_F(Batching, BothWritersReplaceTheFileUnderItsUpdateLock) {
    int replaced = 0;
    t.files.beforeReplaceCommit = [&](const std::string& path) {
        // The hook runs just before each replacement takes effect, so it checks that the lock is
        // held at that moment.
        EXPECT_TRUE(t.files.isLockedForUpdate(path));
        ++replaced;
    };
    // The plain writer creates the file, since none was added, and then the batch adds to it.
    EXPECT_EQ(t.profile.WritePrivateProfileStringA("DLL", "A.DLL", "1*E", file), 1);
    writer.begin(file);
    writer.WritePrivateProfileStringA("DLL", "B.DLL", "2*E", file);
    EXPECT_EQ(writer.end(), 0u);
    EXPECT_EQ(replaced, 2);
    // The lock is released once the batch ends.
    EXPECT_FALSE(t.files.isLockedForUpdate(file));
    EXPECT_EQ(t.files.content(file), "[DLL]\r\nA.DLL=1*E\r\nB.DLL=2*E\r\n");
}

TEST_F(Batching, WriterThatCannotHoldWritesAtOnceInsideAScope) {
    t.files.addFile(file, "[DLL]\r\n");
    // t.profile cannot hold writes, so inside the scope it still writes at once, and committing or
    // closing with nothing held succeeds.
    ProfileBatchScope scope(t.profile, file);
    EXPECT_EQ(t.profile.WritePrivateProfileStringA("DLL", "A.DLL", "1*E", file), 1);
    EXPECT_EQ(t.files.content(file), "[DLL]\r\nA.DLL=1*E\r\n");
    EXPECT_TRUE(CommitHeldProfileWrites(t.profile));
    EXPECT_TRUE(scope.close());
}

TEST_F(Batching, CommitsOnItsOwnAfterManyWrites) {
    writer.begin(file);
    // One write past kCommitEvery triggers one automatic replacement and leaves one write held for
    // end().
    for (std::size_t i = 0; i < BatchingProfileWriter::kCommitEvery + 1; ++i) {
        writer.WritePrivateProfileStringA("DLL", "F" + std::to_string(i), "v", file);
    }
    EXPECT_EQ(t.files.replaceCount, 1);
    EXPECT_EQ(writer.pending(), 1u);
    writer.end();
    EXPECT_EQ(t.files.replaceCount, 2);
}

}  // namespace
}  // namespace korvalen::platform
