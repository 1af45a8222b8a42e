/*
 * Drives the main window's pages through a fake toolkit and a fake program, clicking buttons and
 * choosing list rows as a user would, then checks what the controls, window title, media commands
 * and program state hold. The fixture builds a TestProgram and a FakeToolkit, then constructs
 * mForm1 over them, and later looks the window up in toolkit.windows under "mForm1". Several tests
 * set t.events.onYield to click again while a handler is still running, to check that long
 * operations refuse re-entry. Each such test sets onYield back to nullptr before its next click,
 * so the hook fires only inside the operation under test.
 */
#include <gtest/gtest.h>

#include "app/Startup.h"
#include "fakes/FakeGateView.h"
#include "fakes/TestProgram.h"
#include "forms/FakeToolkit.h"
#include "forms/mForm1.h"
#include "integrity/IntegrityDatabase.h"
#include "integrity/checker/IntegrityFixtures.h"

using namespace korvalen;
using korvalen::testing::kDb;
using korvalen::testing::kSys;

namespace {

// The main window over fakes; each test plays the user on one page.
class PagesFormTest : public ::testing::Test {
protected:
    fakes::FakeWindow& window() { return *toolkit.windows.at("mForm1"); }
    template <typename T>
    T& get(const std::string& name) {
        // Forwards to the fake window's typed lookup by control name, for example
        // get<fakes::FakeListBox>("List1").
        return window().get<T>(name);
    }

    fakes::TestProgram t;
    fakes::FakeToolkit toolkit;
    // Members are initialised in declaration order, so t and toolkit already exist when the form
    // is built from them.
    forms::mForm1 form{t.program, toolkit, [] {}};
};

}  // namespace

TEST_F(PagesFormTest, EachTestButtonScansItsFamilyAndTheCaptionFollowsTheScan) {
    fakes::FakeGateView gate;
    GateFormLoad(t.program, gate);
    t.files.addFolder(kSys);
    // Each file has its own extension, so each button's list shows which extensions it scans;
    // Command7 takes both .386 and .SYS, hence "2 system files found".
    for (const char* name : {"A.DLL", "B.DRV", "C.386", "D.SYS", "E.OCX"}) t.files.addFile(kSys + name, name);
    const std::vector<std::pair<const char*, std::vector<std::string>>> cases = {
        {"Command5", {"1 system files found", "A.DLL -> Saved"}},
        {"Command6", {"1 system files found", "B.DRV -> Saved"}},
        {"Command7", {"2 system files found", "C.386 -> Saved", "D.SYS -> Saved"}},
        {"Command8", {"1 system files found", "E.OCX -> Saved"}},
    };
    auto& form1 = window().fakeForm();
    for (const auto& [button, lines] : cases) {
        SCOPED_TRACE(button);
        // Cleared before each click so that the caption checks below see only the captions from
        // this scan.
        form1.titles.clear();
        window().click(button);
        EXPECT_EQ(get<fakes::FakeListBox>("List1").items, lines);
        // At least three captions are needed: the reading caption, at least one progress caption
        // and the closing welcome caption.
        ASSERT_GE(form1.titles.size(), 3u);
        EXPECT_EQ(form1.titles.front(), "Running Integrity Check - Reading...");
        // A result of 1 means exactly one character comes before the progress text, as with a
        // one-digit percentage such as "5% done - ...".
        EXPECT_EQ(form1.titles[1].find("% done - Running Integrity Check"), 1u);
        EXPECT_EQ(form1.titles.back(), "Welcome To Korvalen");
        EXPECT_EQ(get<fakes::FakeProgressBar>("pb1").current, get<fakes::FakeProgressBar>("pb1").maximum);
        // rfind with position 0 tests only that the label starts with "Time Taken: ", whatever
        // time follows.
        EXPECT_EQ(get<fakes::FakeLabel>("Label5").text.rfind("Time Taken: ", 0), 0u);
    }
    // After Command9 the current title is the "Welcome to" wording, unlike the scans' closing
    // caption, and the program's stop flag is set.
    window().click("Command9");
    EXPECT_EQ(form1.title, "Welcome to Korvalen");
    EXPECT_TRUE(t.program.state.StopRequested);
}

TEST_F(PagesFormTest, TestButtonsAreIgnoredWhileAScanRunsAndFreeAfterwards) {
    fakes::FakeGateView gate;
    GateFormLoad(t.program, gate);
    t.files.addFolder(kSys);
    t.files.addFile(kSys + "A.DLL", "a");
    t.files.addFile(kSys + "B.DRV", "b");
    bool pressed = false;
    // At the scan's first yield this clicks all four test buttons; pressed keeps the hook from
    // firing again at later yields, and the scan must still be running when the nested clicks
    // return.
    t.events.onYield = [&](int) {
        if (pressed) return;
        pressed = true;
        for (const char* button : {"Command6", "Command5", "Command8", "Command7"}) window().click(button);
        EXPECT_TRUE(form.integrityPage().scanRunning());
    };
    window().click("Command5");
    t.events.onYield = nullptr;
    // Only the A.DLL lines appear, so none of the nested clicks started a scan or changed the
    // list.
    EXPECT_EQ(get<fakes::FakeListBox>("List1").items,
              (std::vector<std::string>{"1 system files found", "A.DLL -> Saved"}));
    EXPECT_FALSE(form.integrityPage().scanRunning());
    // Once the first scan has ended, a new click runs a scan normally.
    window().click("Command6");
    EXPECT_EQ(get<fakes::FakeListBox>("List1").items,
              (std::vector<std::string>{"1 system files found", "B.DRV -> Saved"}));
}

TEST_F(PagesFormTest, AChosenRegistryLineGoesToText4ExactlyAndNoChoiceChangesNothing) {
    const std::string run = "Software\\Microsoft\\Windows\\CurrentVersion\\Run";
    t.registry.addKey(platform::HKEY_LOCAL_MACHINE, run);
    // Both the value name and its data hold bytes above 127; the listed row must show them byte
    // for byte.
    t.registry.setString(platform::HKEY_LOCAL_MACHINE, run, "Caf\xe9", "C:\\Caf\xe9\\menu \x80.exe");
    window().click("Command1");
    auto& list = get<fakes::FakeListBox>("List2");
    ASSERT_GE(list.items.size(), 4u);
    EXPECT_EQ(list.items[3], "Caf\xe9 (C:\\Caf\xe9\\menu \x80.exe)");
    auto& text4 = get<fakes::FakeTextBox>("Text4");
    // Rows are chosen out of order and end on 0, so each choice must replace Text4's value rather
    // than add to it.
    for (int row : {3, 1, 0}) {
        window().choose("List2", row);
        EXPECT_EQ(text4.value, list.items[static_cast<std::size_t>(row)]);
    }
    text4.value = "typed";
    // Row -1 means no choice, and Text4 keeps what was typed.
    window().choose("List2", -1);
    EXPECT_EQ(text4.value, "typed");
}

TEST_F(PagesFormTest, RefreshDuringAListingIsIgnored) {
    const std::string run = "Software\\Microsoft\\Windows\\CurrentVersion\\Run";
    t.registry.addKey(platform::HKEY_LOCAL_MACHINE, run);
    t.registry.setString(platform::HKEY_LOCAL_MACHINE, run, "One", "1.exe");
    t.registry.setString(platform::HKEY_LOCAL_MACHINE, run, "Two", "2.exe");
    window().click("Command1");
    const auto once = get<fakes::FakeListBox>("List2").items;
    // Every yield of the second listing clicks Command1 again; if those clicks were honoured the
    // list would differ from the single listing saved in once.
    t.events.onYield = [&](int) { window().click("Command1"); };
    window().click("Command1");
    t.events.onYield = nullptr;
    EXPECT_EQ(get<fakes::FakeListBox>("List2").items, once);
}

TEST_F(PagesFormTest, AChosenWindowShowsItsClassAndProcessOrThatItIsGone) {
    t.desktop.add("Notes", "NotesClass", 5);
    t.desktop.add("Mail", "MailClass", 6);
    window().click("cmdRefresh");
    auto& list = get<fakes::FakeListBox>("lstOpenWindows");
    ASSERT_EQ(list.items.size(), 2u);
    EXPECT_EQ(get<fakes::FakeLabel>("lblCount").text, "2 open Windows.");
    // The expected class and process are taken from each row's title, since the test does not fix
    // the order of the list.
    for (int row : {0, 1}) {
        const std::string title = list.items[static_cast<std::size_t>(row)];
        window().choose("lstOpenWindows", row);
        EXPECT_EQ(get<fakes::FakeTextBox>("txtTitle").value, title);
        const bool notes = title == "Notes";
        EXPECT_EQ(get<fakes::FakeLabel>("lblClassName").text,
                  notes ? "Class Name: NotesClass" : "Class Name: MailClass");
        EXPECT_EQ(get<fakes::FakeLabel>("lblProcessID").text, notes ? "ProcessID: 5" : "ProcessID: 6");
    }
    // A row whose title the fake desktop does not hold shows the not-found text and process id 0.
    list.items.emplace_back("Gone");
    window().choose("lstOpenWindows", 2);
    EXPECT_EQ(get<fakes::FakeLabel>("lblClassName").text, "Window Not Found!!!");
    EXPECT_EQ(get<fakes::FakeLabel>("lblProcessID").text, "ProcessID: 0");
}

TEST_F(PagesFormTest, ActivateWithoutAChoiceLooksUpTheTrimmedTypedTitle) {
    const auto notes = t.desktop.add("Notes", "NotesClass", 5);
    // The typed title has spaces on both sides; the one lookup must receive "Notes" trimmed, and
    // the window it finds is the one raised.
    window().put("txtTitle", "  Notes  ");
    window().click("cmdActivate");
    ASSERT_EQ(t.desktop.finds.size(), 1u);
    EXPECT_EQ(t.desktop.finds[0].windowName, "Notes");
    EXPECT_EQ(t.desktop.raised, std::vector<platform::HWND>{notes});
}

TEST_F(PagesFormTest, ThePictureOpensTheVideoInItsOwnWindowOnce) {
    t.runtime.appPath = "C:\\Korvalen";
    // Mapping the path to itself makes the short path equal the long one, so the open command can
    // be matched against the literal path.
    t.media.shortPaths["C:\\Korvalen\\test3.mpg"] = "C:\\Korvalen\\test3.mpg";
    auto& picture = get<fakes::FakePictureBox>("Picture1");
    // The handle must appear in the open command as the parent, written in decimal by
    // std::to_string.
    picture.handle = 0x2A0001;
    window().click("Picture1");
    ASSERT_GE(t.media.commands.size(), 2u);
    // The mode query comes first; the default reply does not say "playing", so an open follows.
    EXPECT_EQ(t.media.commands[0], "status mpeg mode");
    EXPECT_NE(t.media.commands[1].find("parent " + std::to_string(0x2A0001)), std::string::npos);
    EXPECT_EQ(t.media.commands[1].rfind("open \"C:\\Korvalen\\test3.mpg\"", 0), 0u);

    // The device now answers "playing", so the second click must stop after the mode query.
    t.media.respond = [](const std::string& command, std::string& reply) -> std::uint32_t {
        if (command == "status mpeg mode") reply = "playing";
        return 0;
    };
    t.media.commands.clear();
    window().click("Picture1");
    EXPECT_EQ(t.media.commands, std::vector<std::string>{"status mpeg mode"}) << "a click while it plays does nothing";
}
