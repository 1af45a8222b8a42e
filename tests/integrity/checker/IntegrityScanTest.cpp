/*
 * Drives RunIntegrityCheck over a fake system folder and checks what it shows and what it records.
 * Each test adds files, builds the database with build() and runs scan(), which loads the database
 * again afterwards so that recorded() reads what the run wrote. Results are read from
 * FakeIntegrityView's list, captions and progress, from GetIntegrityValue and from the database
 * bytes. Hooks on t.events.onYield change files or request a stop while a scan is running.
 */
#include <gtest/gtest.h>
#include <optional>
#include <utility>

#include "FakeIntegrityView.h"
#include "IntegrityFixtures.h"
#include "fakes/FakeGateView.h"
#include "app/Scrambler.h"
#include "fakes/TestProgram.h"
#include "integrity/IntegrityBuild.h"
#include "integrity/IntegrityDatabase.h"
#include "integrity/IntegrityScan.h"
#include "integrity/clsCRC.h"
#include "platform/ProfileWriterBatching.h"
#include "platform/RuntimeError.h"

namespace korvalen {
namespace {

using testing::kDb;
using testing::kSys;
using testing::recordOf;

using NullGate = fakes::FakeGateView;

struct Scan : testing::IntegrityTest {
    FakeIntegrityView view;

    // OpenIntegrityFile builds the database only when it does not yet exist, with a NULL record
    // for each file present. Files added after build() therefore start with no record at all.
    void build() {
        NullGate gate;
        OpenIntegrityFile(program, gate);
        ASSERT_TRUE(LoadIntegrityFile(program, kDb));
    }
    // StopRequested is cleared first, so a stop set by an earlier run or hook cannot end this run
    // at its first check point. An ext2 of "..." names no second family.
    void scan(std::string_view ext1, std::string_view ext2 = "...") {
        program.state.StopRequested = false;
        RunIntegrityCheck(program, view, ext1, ext2);
        ASSERT_TRUE(LoadIntegrityFile(program, kDb));
    }
    std::string recorded(const std::string& key, const std::string& section) {
        return GetIntegrityValue(program, key, section);
    }
};

TEST_F(Scan, SavesThenPassesThenFails) {
    t.files.addFile(kSys + "A.DLL", "alpha");
    t.files.addFile(kSys + "user32.dll", "beta");
    t.files.addFile(kSys + "B.DRV", "gamma");
    build();

    scan(".DLL");
    // The first line gives the count of matching files. Then there is one line per file, showing
    // the file's own name and its status.
    EXPECT_EQ(view.list, (std::vector<std::string>{"2 system files found", "A.DLL -> Saved", "user32.dll -> Saved"}));
    EXPECT_EQ(recorded("A.DLL", "DLL"), recordOf("alpha"));
    // Key and section are matched here without regard to letter case: USER32.DLL under "dll" finds
    // the record written as user32.dll.
    EXPECT_EQ(recorded("USER32.DLL", "dll"), recordOf("beta"));
    // The record line keeps the file's own case, and the scrambled checksum is followed by "*E"
    // and CRLF.
    EXPECT_NE(t.files.content(kDb)->find("\r\nuser32.dll=" + recordOf("beta") + "*E\r\n"), std::string::npos);
    // B.DRV keeps the NULL that the build wrote, because only the scanned family gets checksums.
    EXPECT_EQ(recorded("B.DRV", "DRV"), "NULL");
    EXPECT_EQ(view.max, 2);
    EXPECT_EQ(view.value, 2);
    EXPECT_EQ(view.captions.back(), "Welcome To Korvalen");
    EXPECT_EQ(view.currentFile, "Done Integrity Check!");
    // A scan under half a minute shows an unpadded 0, while the page starts at "000".
    EXPECT_EQ(view.timeTaken, "Time Taken: 0 Minutes");

    scan(".DLL");
    EXPECT_EQ(view.list, (std::vector<std::string>{"2 system files found", "A.DLL -> Passed", "user32.dll -> Passed"}));

    t.files.addFile(kSys + "A.DLL", "changed");
    t.files.addFile(kSys + "NEW.DLL", "new");
    const std::string before = *t.files.content(kDb);
    scan(".DLL");
    // A changed file fails, and a file added since the build is saved.
    EXPECT_EQ(view.list, (std::vector<std::string>{"3 system files found", "A.DLL -> Failed", "NEW.DLL -> Saved",
                                                   "user32.dll -> Passed"}));
    EXPECT_EQ(recorded("A.DLL", "DLL"), recordOf("alpha"));  // a recorded checksum is never replaced
}

TEST_F(Scan, CaptionsAndProgress) {
    for (const char* name : {"1.DLL", "2.DLL", "3.DLL", "4.DLL", "5.DLL", "6.DLL", "7.DLL", "8.DLL"}) {
        t.files.addFile(kSys + name, name);
    }
    build();
    scan(".DLL");
    // Ten entries means the eight files plus "." and "..": each entry gets its own caption.
    ASSERT_EQ(view.captions.size(), 1u + 10u + 1u);  // reading, one per entry ("." and ".." too), welcome
    EXPECT_EQ(view.captions[0], "Running Integrity Check - Reading...");
    EXPECT_EQ(view.captions[1], "0% done - Running Integrity Check");
    EXPECT_EQ(view.captions[4], "12% done - Running Integrity Check");  // 1 of 8
    EXPECT_EQ(view.captions[6], "38% done - Running Integrity Check");  // 3 of 8
    EXPECT_EQ(view.captions[10], "88% done - Running Integrity Check");

    const struct {
        int value, max, percent;
    } rounding[] = {{1, 8, 12}, {3, 8, 38}, {5, 8, 62}, {0, 5, 0}, {5, 5, 100}, {1, 200, 0}, {3, 200, 2}, {1, 3, 33}};
    for (const auto& r : rounding) EXPECT_EQ(ProgressPercent(r.value, r.max), r.percent) << r.value << "/" << r.max;
    const struct {
        double seconds;
        long minutes;
    } minutes[] = {{89, 1}, {90, 2}, {150, 2}, {30, 0}, {29.9, 0}, {210, 4}};
    for (const auto& m : minutes) EXPECT_EQ(ElapsedMinutes(m.seconds), m.minutes) << m.seconds;
    // The text is always eight upper-case hex digits, padded with zeros.
    EXPECT_EQ(ChecksumText(0xABCD), "0000ABCD");
    EXPECT_EQ(ChecksumText(0xCBF43926u), "CBF43926");
}

TEST_F(Scan, TimeTakenAndRandomize) {
    t.files.addFile(kSys + "A.DLL", "a");
    build();
    t.runtime.now = 86400 - 60;  // the scan crosses midnight
    // The start is 86340 and the clock then reads 90, so the elapsed time is 90 − 86340 + 86400 =
    // 150 s. That is 2.5 minutes, which rounds to 2.
    t.events.onYield = [&](int) { t.runtime.now = 90; };
    scan(".DLL");
    EXPECT_EQ(view.timeTaken, "Time Taken: 2 Minutes");

    RandomGenerator expected;
    // The program's generator is seeded with the time the scan started, 86340, before the clock
    // moved past midnight.
    expected.randomize(86400 - 60);
    EXPECT_EQ(program.random.next(), expected.next());
}

TEST_F(Scan, BothFamiliesOfTheSystemTestGoToTheirOwnSections) {
    t.files.addFile(kSys + "VMM.386", "v");
    t.files.addFile(kSys + "io.sys", "i");
    t.files.addFile(kSys + "X.DLL", "x");
    t.files.addFile(kSys + "...", "named like the placeholder");
    build();
    // Files of both extensions land in one list. The file literally named "..." is not matched, so
    // the count stays at 2.
    scan(".386", ".SYS");
    EXPECT_EQ(view.list, (std::vector<std::string>{"2 system files found", "io.sys -> Saved", "VMM.386 -> Saved"}));
    EXPECT_EQ(recorded("VMM.386", "386"), recordOf("v"));
    EXPECT_EQ(recorded("IO.SYS", "SYS"), recordOf("i"));
    // A key absent from a section reads as an empty string, not NULL.
    EXPECT_EQ(recorded("VMM.386", "SYS"), "");
    EXPECT_EQ(recorded("X.DLL", "DLL"), "NULL");

    scan(".DLL", "...");
    EXPECT_EQ(view.list, (std::vector<std::string>{"1 system files found", "X.DLL -> Saved"}));
}

TEST_F(Scan, UnreadableVanishedAndFolderEntriesAreNeverPassedOrSaved) {
    t.files.addFile(kSys + "LOCKED.DLL", "secret");
    t.files.addFile(kSys + "GONE.DLL", "soon gone");
    // A folder whose name matches the extension is listed as Unreadable, even on the first scan.
    t.files.addFolder(kSys + "SUB.DLL");
    build();
    scan(".DLL");  // records the real checksums of LOCKED.DLL and GONE.DLL
    EXPECT_EQ(view.list, (std::vector<std::string>{"3 system files found", "GONE.DLL -> Saved", "LOCKED.DLL -> Saved",
                                                   "SUB.DLL -> Unreadable"}));

    t.files.makeUnreadable(kSys + "LOCKED.DLL");
    t.files.addFile(kSys + "FRESH.DLL", "fresh");
    t.files.makeUnreadable(kSys + "FRESH.DLL");
    bool removed = false;
    t.events.onYield = [&](int) {
        // GONE.DLL was counted in the first pass but removed before it was read, so it is
        // Unreadable rather than Missing.
        if (!removed && view.list.size() == 1) {  // after the counting pass
            t.files.remove(kSys + "GONE.DLL");
            removed = true;
        }
    };
    const std::string before = *t.files.content(kDb);
    scan(".DLL");
    EXPECT_EQ(view.list,
              (std::vector<std::string>{"4 system files found", "FRESH.DLL -> Unreadable", "GONE.DLL -> Unreadable",
                                        "LOCKED.DLL -> Unreadable", "SUB.DLL -> Unreadable"}));
    EXPECT_EQ(*t.files.content(kDb), before) << "no record is written or changed for a file that was not read";
    EXPECT_EQ(view.currentFile, "Done Integrity Check!");
}

TEST_F(Scan, DeletedFilesWithARecordedChecksumAreListedMissing) {
    for (const char* name : {"A.DLL", "B.DLL", "C.DLL", "VMM.386", "IO.SYS"}) t.files.addFile(kSys + name, name);
    build();
    scan(".DLL");
    scan(".386", ".SYS");
    t.files.addFile(kSys + "NEVER.DLL", "recorded as NULL only");
    build();  // the database exists: nothing is rebuilt
    for (const char* name : {"A.DLL", "C.DLL", "VMM.386", "IO.SYS"}) t.files.remove(kSys + name);

    scan(".DLL");
    // Files found are listed first, and the Missing lines for records with no file follow them.
    EXPECT_EQ(view.list, (std::vector<std::string>{"2 system files found", "B.DLL -> Passed", "NEVER.DLL -> Saved",
                                                   "A.DLL -> Missing", "C.DLL -> Missing"}));
    EXPECT_EQ(view.currentFile, "Done Integrity Check!");
    scan(".386", ".SYS");
    EXPECT_EQ(view.list, (std::vector<std::string>{"0 system files found", "VMM.386 -> Missing", "IO.SYS -> Missing"}));
    scan(".DRV");  // a family without records has nothing to miss
    EXPECT_EQ(view.list, std::vector<std::string>{"0 system files found"});

    // Only the scanned family's records count, and a record in a section not its own is ignored.
    t.files.addFile(kDb, "[DLL]\r\nA.DLL=" + recordOf("A.DLL") + "*E\r\nX.SYS=" + recordOf("x") +
                             "*E\r\nN.DLL=NULL*E\r\nE.DLL=*E\r\nNULL*E\r\n");
    ASSERT_TRUE(LoadIntegrityFile(program, kDb));
    scan(".DLL");
    EXPECT_EQ(view.list, (std::vector<std::string>{"2 system files found", "B.DLL -> Saved", "NEVER.DLL -> Saved",
                                                   "A.DLL -> Missing"}));

    // A stopped scan lists no missing files.
    program.state.StopRequested = false;
    t.events.onYield = [&](int) {
        // The stop comes once the count line and two results are listed, so the Missing line for
        // A.DLL is never added.
        if (view.list.size() == 3) program.state.StopRequested = true;
    };
    RunIntegrityCheck(program, view, ".DLL", "...");
    EXPECT_EQ(view.list.back(), "NEVER.DLL -> Passed");
}

// What a caller without the page gets: each file's status with the checksums behind it, the
// progress and the counts.
TEST_F(Scan, ReportsTypedResults) {
    // Records the scan's events: the count, (done, total) after each file, each typed result and
    // the summary.
    struct Results : IntegrityScanEvents {
        std::vector<IntegrityFileResult> files;
        std::vector<std::pair<int, int>> progress;
        std::optional<IntegritySummary> summary;
        int found = -1;
        void started() override {}
        void counted(int n) override { found = n; }
        void entryReached() override {}
        void fileRead(const std::string&) override {}
        void fileDone(int done, int total) override { progress.emplace_back(done, total); }
        void fileResult(const IntegrityFileResult& r) override { files.push_back(r); }
        void finished(const IntegritySummary& s) override { summary = s; }
    };
    for (const char* name : {"A.DLL", "B.DLL", "GONE.DLL", "LOCKED.DLL"}) t.files.addFile(kSys + name, name);
    build();
    scan(".DLL");
    t.files.addFile(kSys + "B.DLL", "changed");
    t.files.addFile(kSys + "NEW.DLL", "new");
    t.files.remove(kSys + "GONE.DLL");
    t.files.makeUnreadable(kSys + "LOCKED.DLL");

    Results r;
    const auto recording = RunIntegrityCheck(program, r, ".DLL", "...");
    const auto sum = [](std::string_view content) {
        return ChecksumText(static_cast<std::uint32_t>(clsCRC().CalculateString(content)));
    };
    // There are five results: four files found and one missing.
    ASSERT_EQ(r.files.size(), 5u);
    const auto expect = [&](std::size_t i, const char* name, IntegrityStatus status,
                            const std::optional<std::string>& recorded, const std::optional<std::string>& found) {
        SCOPED_TRACE(name);
        EXPECT_EQ(r.files[i].name, name);
        EXPECT_EQ(IntegrityStatusName(r.files[i].status), IntegrityStatusName(status));
        EXPECT_EQ(r.files[i].recorded, recorded);
        EXPECT_EQ(r.files[i].found, found);
    };
    expect(0, "A.DLL", IntegrityStatus::Passed, sum("A.DLL"), sum("A.DLL"));
    expect(1, "B.DLL", IntegrityStatus::Failed, sum("B.DLL"), sum("changed"));
    // An unreadable file reports no recorded checksum, even though the first scan saved one for
    // it.
    expect(2, "LOCKED.DLL", IntegrityStatus::Unreadable, std::nullopt, std::nullopt);
    expect(3, "NEW.DLL", IntegrityStatus::Saved, std::nullopt, sum("new"));
    expect(4, "GONE.DLL", IntegrityStatus::Missing, sum("GONE.DLL"), std::nullopt);
    EXPECT_EQ(r.found, 4);
    // One progress step is taken per file read, and the total is the count.
    EXPECT_EQ(r.progress, (std::vector<std::pair<int, int>>{{1, 4}, {2, 4}, {3, 4}, {4, 4}}));
    ASSERT_TRUE(r.summary);
    for (const auto status : {IntegrityStatus::Passed, IntegrityStatus::Failed, IntegrityStatus::Saved,
                              IntegrityStatus::Unreadable, IntegrityStatus::Missing}) {
        EXPECT_EQ(r.summary->counts[status], 1) << IntegrityStatusName(status);
        // The value returned by RunIntegrityCheck carries the same counts as the summary event.
        EXPECT_EQ(recording.counts[status], 1) << IntegrityStatusName(status);
    }
}

// Names that a Windows folder may hold and that a record line must not misread.
TEST_F(Scan, HostileNamesAreRecordedOnceAndFoundAgain) {
    const std::vector<std::string> names = {"[x.dll",        "eq=ual.dll",   " lead.dll",  ";semi.dll",  "x.dll=y.dll",
                                            "x.dll",         "[a].dll",      "NULL*E.dll", "a=NULL.dll", "b==.dll",
                                            "\xE9t\xE9.dll", "66666666.dll", "zz.ocx"};
    for (const auto& name : names) t.files.addFile(kSys + name, "content of " + name);
    // A checksum whose text holds "=" (the digit 6 scrambles to it) must be read back whole.
    std::string six = "six";
    while (recordOf(six).find('=') == std::string::npos) six += "x";
    t.files.addFile(kSys + "six.dll", six);
    build();
    scan(".DLL");
    const std::string afterFirst = *t.files.content(kDb);
    // Twelve .dll names plus six.dll make 13 lines after the count; zz.ocx is not in this family.
    EXPECT_EQ(view.list.size(), 1u + 13u);
    for (std::size_t i = 1; i < view.list.size(); ++i) {
        EXPECT_NE(view.list[i].find(" -> Saved"), std::string::npos) << view.list[i];
    }

    scan(".DLL");
    EXPECT_EQ(view.list.size(), 1u + 13u);
    for (std::size_t i = 1; i < view.list.size(); ++i) {
        EXPECT_NE(view.list[i].find(" -> Passed"), std::string::npos) << view.list[i];
    }
    EXPECT_EQ(*t.files.content(kDb), afterFirst) << "nothing is written again";

    // The OCX section after all those records is still read: a changed OCX file is caught.
    scan(".OCX");
    t.files.addFile(kSys + "zz.ocx", "changed");
    scan(".OCX");
    EXPECT_EQ(view.list, (std::vector<std::string>{"1 system files found", "zz.ocx -> Failed"}));
    EXPECT_EQ(GetIntegrityValue(program, "zz.ocx", "OCX"), recordOf("content of zz.ocx"));
}

TEST_F(Scan, NoMatchingEntry) {
    t.files.addFile(kSys + "A.DRV", "a");
    t.files.addFile(kSys + "B.DRV", "b");
    build();
    view.max = 7;
    view.value = 3;
    // No file matches, but each of the four entries (".", "..", A.DRV, B.DRV) still gets a 0%
    // caption.
    scan(".OCX");
    EXPECT_EQ(view.list, std::vector<std::string>{"0 system files found"});
    // The maximum is left as it was, while the value is reset to 0.
    EXPECT_EQ(view.max, 7);
    EXPECT_EQ(view.value, 0);
    const std::vector<std::string> expected = {
        "Running Integrity Check - Reading...", "0% done - Running Integrity Check",
        "0% done - Running Integrity Check",    "0% done - Running Integrity Check",
        "0% done - Running Integrity Check",    "Welcome To Korvalen"};
    EXPECT_EQ(view.captions, expected);
    EXPECT_EQ(view.currentFile, "Done Integrity Check!");
}

TEST_F(Scan, ProgressNeverPassesTheCount) {
    t.files.addFile(kSys + "A.DLL", "a");
    build();
    t.events.onYield = [&](int) {
        // During the counting pass, whose listing is already taken.
        if (view.list.empty() && !t.files.exists(kSys + "B.DLL")) t.files.addFile(kSys + "B.DLL", "b");
    };
    scan(".DLL");  // the second listing holds one more file than the first
    EXPECT_EQ(view.list, (std::vector<std::string>{"1 system files found", "A.DLL -> Saved", "B.DLL -> Saved"}));
    // The progress value stops at the count of 1 instead of reaching 2.
    EXPECT_EQ(view.value, 1);
}

// A stop is seen at the next check point: the top of an entry, or just before a result.
TEST_F(Scan, StopsAtEachCheckPoint) {
    struct Case {
        const char* name;
        std::function<bool(const FakeIntegrityView&)> stopWhen;
        std::vector<std::string> list;
        bool bRecorded;
    };
    // In the database, A.DLL holds its real record, so it passes, and B.DLL holds NULL, so it is
    // saved. Because C.DLL is never reached, its lookup stays empty in every case.
    const Case cases[] = {
        {"during the counting pass",
         [](const FakeIntegrityView& v) { return v.list.empty(); },
         {"3 system files found"},
         false},
        {"before the next entry",
         [](const FakeIntegrityView& v) { return v.list.size() == 2; },
         {"3 system files found", "A.DLL -> Passed"},
         false},
        {"before a saved result",
         [](const FakeIntegrityView& v) { return v.currentFile == "B.DLL"; },
         {"3 system files found", "A.DLL -> Passed"},
         false},
        {"before a passed result",
         [](const FakeIntegrityView& v) { return v.currentFile == "A.DLL"; },
         {"3 system files found"},
         false},
        {"after a saved result",
         [](const FakeIntegrityView& v) { return v.list.size() == 3; },
         {"3 system files found", "A.DLL -> Passed", "B.DLL -> Saved"},
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fakes::TestProgram fresh;
        Program& p = fresh.program;
        p.state.IntegrityFile = kDb;
        fresh.files.addFile(kDb, "[DLL]\r\nA.DLL=" + recordOf("a") + "*E\r\nB.DLL=NULL*E\r\nNULL*E\r\n");
        fresh.files.addFile(kSys + "A.DLL", "a");
        fresh.files.addFile(kSys + "B.DLL", "b");
        fresh.files.addFile(kSys + "C.DLL", "c");
        ASSERT_TRUE(LoadIntegrityFile(p, kDb));
        FakeIntegrityView v;
        fresh.events.onYield = [&](int) {
            if (c.stopWhen(v)) p.state.StopRequested = true;
        };
        RunIntegrityCheck(p, v, ".DLL", "...");
        EXPECT_EQ(v.list, c.list);
        EXPECT_EQ(v.timeTaken, "Time Taken: 000 Minutes");
        // A stopped scan sets no time taken and shows no welcome caption.
        EXPECT_NE(v.captions.back(), "Welcome To Korvalen");
        fresh.events.onYield = nullptr;
        ASSERT_TRUE(LoadIntegrityFile(p, kDb));
        EXPECT_EQ(GetIntegrityValue(p, "B.DLL", "DLL"), c.bRecorded ? recordOf("b") : "NULL");
        EXPECT_EQ(GetIntegrityValue(p, "C.DLL", "DLL"), "");
    }
}

TEST_F(Scan, BatchedRecordsGiveTheSameFileWithOneRewrite) {
    for (int i = 0; i < 30; ++i) t.files.addFile(kSys + "F" + std::to_string(i) + ".DLL", std::to_string(i));
    t.files.addFile(kSys + "EXTRA.OCX", "x");
    build();
    // MISSING.DLL is added after the build, so it has no record and the scan writes a new one.
    t.files.addFile(kSys + "MISSING.DLL", "m");  // not in the database: gets a new record
    const std::string built = *t.files.content(kDb);

    scan(".DLL");
    const std::string plain = *t.files.content(kDb);
    const auto plainList = view.list;

    // The database is put back as built, so that both runs start from the same bytes.
    t.files.addFile(kDb, built);
    platform::BatchingProfileWriter batching(t.profile, t.files);
    Program batched(Services{t.runtime, t.events, t.files, batching, t.dialogs, t.registry, t.desktop, t.media});
    batched.state.IntegrityFile = kDb;
    ASSERT_TRUE(LoadIntegrityFile(batched, kDb));
    FakeIntegrityView v;
    const int replacesBefore = t.files.replaceCount;
    RunIntegrityCheck(batched, v, ".DLL", "...");
    // The batching writer turns all 31 new records into exactly one file replacement, with the
    // same bytes and list as the plain writer.
    EXPECT_EQ(t.files.replaceCount - replacesBefore, 1);
    EXPECT_EQ(*t.files.content(kDb), plain);
    EXPECT_EQ(v.list, plainList);
}

TEST_F(Scan, ARecordThatDoesNotReachTheDatabaseIsOwnedUp) {
    t.files.addFile(kSys + "A.DLL", "a");
    build();
    platform::BatchingProfileWriter batching(t.profile, t.files);
    Program batched(Services{t.runtime, t.events, t.files, batching, t.dialogs, t.registry, t.desktop, t.media});
    batched.state.IntegrityFile = kDb;
    // Every file replacement fails as if the disk were full, for both writers.
    t.files.beforeReplaceCommit = [](const std::string&) { throw platform::RuntimeError(platform::kDiskFull, "full"); };
    for (Program* p : {&program, &batched}) {
        ASSERT_TRUE(LoadIntegrityFile(*p, kDb));
        FakeIntegrityView v;
        const auto recording = RunIntegrityCheck(*p, v, ".DLL", "...");
        // The file is still listed as Saved, and the result counts it as unrecorded.
        EXPECT_EQ(recording.saved, 1);
        EXPECT_EQ(recording.unrecorded, 1);
        EXPECT_EQ(v.list, (std::vector<std::string>{"1 system files found", "A.DLL -> Saved"}));
    }
    t.files.beforeReplaceCommit = nullptr;
    for (Program* p : {&program, &batched}) {
        ASSERT_TRUE(LoadIntegrityFile(*p, kDb));
        FakeIntegrityView v;
        EXPECT_EQ(RunIntegrityCheck(*p, v, ".DLL", "...").unrecorded, 0) << "saved again, this time for good";
        // The plain program's write now lands, so when the batched program scans after it, A.DLL
        // is already recorded and passes.
        EXPECT_EQ(v.list.back(), p == &program ? "A.DLL -> Saved" : "A.DLL -> Passed");
    }
}

}  // namespace
}  // namespace korvalen
