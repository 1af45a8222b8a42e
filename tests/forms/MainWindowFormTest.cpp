/*
 * Drives the main window through the fake toolkit, with a program whose profile writer holds
 * records in batches and commits them to the fake file system. The fixture runs the gate's load
 * step on that program before any test, then clears the dialogs so each test sees only its own.
 * Scan tests seed a system folder and an empty database, then click Command5. They use the event
 * loop's yield hook to act in the middle of a scan, or the commit hook to make commits fail.
 */
#include <gtest/gtest.h>

#include <functional>
#include <optional>

#include "app/Startup.h"
#include "fakes/FakeGateView.h"
#include "fakes/TestProgram.h"
#include "forms/FakeToolkit.h"
#include "forms/mForm1.h"
#include "integrity/IntegrityDatabase.h"
#include "integrity/checker/IntegrityFixtures.h"
#include "platform/ProfileWriterBatching.h"
#include "platform/RuntimeError.h"

using namespace korvalen;
using korvalen::testing::kDb;
using korvalen::testing::kSys;
using korvalen::testing::recordOf;

namespace {

class MainWindowFormTest : public ::testing::Test {
protected:
    // This body runs after form is built, so the gate's load step follows the main form's
    // construction.
    MainWindowFormTest() {
        fakes::FakeGateView gate;
        GateFormLoad(program, gate);
        t.dialogs.shown.clear();
    }
    fakes::FakeWindow& window() { return *toolkit.windows.at("mForm1"); }
    // Scans two files and ends the scan while the second is read; true when the first file's
    // record was in the database the moment the scan ended, and the second's was not.
    bool endsScanWithRecordsKept(const std::function<void()>& end) {
        t.files.addFolder(kSys);
        t.files.addFile(kSys + "A.DLL", "a");
        t.files.addFile(kSys + "B.DLL", "b");
        t.files.addFile(kDb, "");
        program.state.IntegrityFile = kDb;
        LoadIntegrityFile(program, kDb);
        std::optional<std::string> inFile;
        t.events.onYield = [&](int) {
            // Acts once, at the first yield after Label4 shows the second file; once inFile is
            // set, later yields return at once.
            if (window().get<fakes::FakeLabel>("Label4").text != "B.DLL" || inFile) return;
            end();
            inFile = t.files.content(kDb);
        };
        window().click("Command5");
        t.events.onYield = nullptr;
        // The first file's record, with its "*E" suffix, must already be in the file, and no line
        // for the second file may be there.
        return inFile && inFile->find("A.DLL=" + recordOf("a") + "*E") != std::string::npos &&
               inFile->find("B.DLL=") == std::string::npos;
    }
    std::vector<bool> visibility() {
        std::vector<bool> shown;
        // The order matches the tab indexes, so entry i of visibility() is the frame that tab i
        // should show.
        for (const char* frame : {"mainF", "setF", "appF", "regF", "intF"}) {
            shown.push_back(window().get<fakes::FakeFrame>(frame).shown);
        }
        return shown;
    }

    fakes::TestProgram t;
    // Records are held per scan, as the program holds them.
    platform::BatchingProfileWriter batching{t.profile, t.files};
    Program program{Services{t.runtime, t.events, t.files, batching, t.dialogs, t.registry, t.desktop, t.media}};
    fakes::FakeToolkit toolkit;
    int ended = 0;
    forms::mForm1 form{program, toolkit, [this] { ++ended; }};
};

}  // namespace

TEST_F(MainWindowFormTest, OpensOnTheMainPageAndEveryTabClickStopsTheVideoThenShowsOneFrame) {
    EXPECT_EQ(window().fakeForm().title, "Welcome to Korvalen");
    EXPECT_EQ(visibility(), (std::vector<bool>{true, false, false, false, false}));
    // Tab 0 comes twice, to show that choosing the tab already shown still stops and closes the
    // video.
    for (int tab : {4, 1, 3, 2, 0, 0}) {
        t.media.commands.clear();
        window().selectTab(tab);
        EXPECT_EQ(t.media.commands, (std::vector<std::string>{"Stop mpeg", "Close mpeg"})) << tab;
        std::vector<bool> expected(5, false);
        expected[static_cast<std::size_t>(tab)] = true;
        EXPECT_EQ(visibility(), expected) << tab;
    }
    EXPECT_TRUE(t.dialogs.shown.empty());
}

TEST_F(MainWindowFormTest, ACaptionThatMatchesNoPageChangesNothing) {
    window().selectTab(3);
    // Page 3 stays shown: for a caption matching no page, the click neither hides it nor shows
    // another frame.
    window().get<fakes::FakeTabStrip>("TabStrip1").captions[3] = "Other";
    window().selectTab(3);
    EXPECT_EQ(visibility(), (std::vector<bool>{false, false, false, true, false}));
}

TEST_F(MainWindowFormTest, ClosingReleasesThePasswordFileClosesTheVideoAndEndsTheProgram) {
    t.media.commands.clear();
    window().close();
    EXPECT_EQ(ended, 1);
    EXPECT_FALSE(program.channels.isOpen(Channel::PasswordHold));
    EXPECT_EQ(t.media.commands, std::vector<std::string>{"Close mpeg"});
}

// Stop and closing the window both end a scan the same way: what it saved so far is in the file.
TEST_F(MainWindowFormTest, StopMidScanPutsTheHeldRecordsIntoTheDatabase) {
    EXPECT_TRUE(endsScanWithRecordsKept([this] { window().click("Command9"); }));
    EXPECT_EQ(ended, 0);
}

// The disk fills after the first batch of records: the message says how many did reach the file.
TEST_F(MainWindowFormTest, AScanWhoseRecordsPartlyReachTheDatabaseSaysHowMany) {
    t.files.addFolder(kSys);
    // The expected text below holds when kCommitEvery is 1000: 1005 files are listed, the first
    // commit lands 1000 records, and the second throws, so the other 5 do not reach the file.
    const std::size_t files = platform::BatchingProfileWriter::kCommitEvery + 5;
    for (std::size_t i = 0; i < files; ++i) t.files.addFile(kSys + "F" + std::to_string(i) + ".DLL", "x");
    t.files.addFile(kDb, "");
    program.state.IntegrityFile = kDb;
    LoadIntegrityFile(program, kDb);
    int attempts = 0;
    // The first commit passes; from the second on, attempts exceeds 1 and the disk is reported
    // full.
    t.files.beforeReplaceCommit = [&](const std::string&) {
        if (++attempts > 1) throw platform::RuntimeError(platform::kDiskFull, "full");
    };
    window().click("Command5");
    t.files.beforeReplaceCommit = nullptr;
    ASSERT_EQ(t.dialogs.shown.size(), 1u);
    // No user path is set for kDb, so pathForUser returns it unchanged.
    EXPECT_EQ(t.dialogs.shown[0].text,
              "Korvalen recorded the checksums of 1000 of the 1005 files listed as Saved in\r" +
                  t.runtime.pathForUser(kDb) + "\rThe other 5 will be saved again by the next test.");

    // Nothing reaches the file: the message says so as it always has.
    t.files.addFile(kDb, "");
    // A fresh empty database, and this time every commit fails, so no record lands.
    LoadIntegrityFile(program, kDb);
    t.files.beforeReplaceCommit = [](const std::string&) { throw platform::RuntimeError(platform::kDiskFull, "full"); };
    window().click("Command5");
    t.files.beforeReplaceCommit = nullptr;
    ASSERT_EQ(t.dialogs.shown.size(), 2u);
    EXPECT_EQ(t.dialogs.shown[1].text, "Korvalen could not record the checksums of the files listed as Saved in\r" +
                                           t.runtime.pathForUser(kDb) +
                                           "\rThose files will be saved again by the next test.");
}

TEST_F(MainWindowFormTest, ClosingMidScanPutsTheHeldRecordsIntoTheDatabase) {
    EXPECT_TRUE(endsScanWithRecordsKept([this] { window().close(); }));
    // Unlike Stop, closing also ends the program.
    EXPECT_EQ(ended, 1);
}
