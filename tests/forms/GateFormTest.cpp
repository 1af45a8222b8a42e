/*
 * Drives the password gate window through the fake toolkit. The fixture writes a password file
 * whose salt line is made with the scrambler from "Secret", then loads the form and shows it. Each
 * test plays keys, clicks or closing through the window. It then checks the entry held in program
 * state, the star label, the dialogs shown and whether the main window was shown.
 */
#include <gtest/gtest.h>

#include "app/Scrambler.h"
#include "fakes/TestProgram.h"
#include "forms/FakeToolkit.h"
#include "forms/KeyCodes.h"
#include "forms/pwMain.h"

using namespace korvalen;

namespace {

const std::string kRefused = "Password is incorrect.  Please try again";
const std::string kUnreadable = "Korvalen could not read its password file.  Please try again.";

class GateFormTest : public ::testing::Test {
protected:
    // This body runs after every member is built, so the gate already exists; the files must be in
    // place before Form_Load reads them.
    GateFormTest() {
        t.files.addFile("C:\\Korvalen\\Integrity.dat", "");
        t.files.addFile("C:\\Korvalen\\Korvalen.dat",
                        "[Korvalen]\r\nPassword=xxxxxxxx\r\nSalt=" + FuncMod::ScrambleText("ABC", "Secret") + "\r\n");
        EXPECT_TRUE(gate.Form_Load());
        gate.window().show();
    }
    fakes::FakeWindow& window() { return *toolkit.windows.at("pwMain"); }
    std::string stars() { return window().get<fakes::FakeLabel>("Label2").text; }
    std::string box() { return window().get<fakes::FakeTextBox>("Text1").value; }
    std::string entered() const { return t.program.state.EnteredPassword; }

    fakes::TestProgram t;
    fakes::FakeToolkit toolkit;
    int mainShown = 0;
    // Declared after t and toolkit, so both exist when the gate is built; the callback only counts
    // how often the main window would appear.
    forms::pwMain gate{t.program, toolkit, [this] { ++mainShown; }};
};

}  // namespace

TEST_F(GateFormTest, EveryKeyCodeIsTakenAndShownAsOneStarOrEditsTheEntry) {
    struct Case {
        std::vector<int> codes;
        std::string entered;
        std::string stars;
    };
    const std::vector<Case> cases = {
        {{'a', 'b', 'c', forms::kBackspaceKey, 'd'}, "abd", "***"},  // Backspace takes the last character back
        {{forms::kBackspaceKey, forms::kBackspaceKey}, "", ""},      // nothing to take back
        {{1, forms::kEscapeKey, 0xE9}, "\x01\x1B\xE9", "***"},       // Ctrl+A, Escape and an accented letter are typed
        {{'S', forms::kBackspaceKey, forms::kBackspaceKey, 'x'}, "x", "*"},
    };
    for (const auto& c : cases) {
        // The cases share one window, so the entry and the star label are reset before each. For
        // example, 'a', 'b', 'c', Backspace, 'd' leaves "abd" and three stars.
        t.program.state.EnteredPassword.clear();
        window().get<fakes::FakeLabel>("Label2").text.clear();
        for (int code : c.codes) window().press("Text1", code);
        EXPECT_EQ(entered(), c.entered);
        EXPECT_EQ(stars(), c.stars);
        // The form takes every key, so FakeWindow never edits the box itself.
        EXPECT_EQ(box(), "") << "the box never keeps a typed key";
    }
    EXPECT_EQ(mainShown, 0);
}

TEST_F(GateFormTest, TextPutIntoTheBoxOtherwiseIsRemovedAtOnce) {
    window().put("Text1", "dropped");
    EXPECT_EQ(box(), "");
    EXPECT_EQ(entered(), "");
}

TEST_F(GateFormTest, EnterOrTheButtonChecksTheEntry) {
    // Each attempt differs from "Secret": by letter case, by a trailing space, by being empty, or
    // by being a prefix. Each is refused with the same message and clears both the entry and the
    // stars.
    for (const char* attempt : {"secret", "Secret ", "", "Secre"}) {
        window().type("Text1", attempt);
        window().press("Text1", forms::kEnterKey);
        EXPECT_EQ(mainShown, 0) << attempt;
        EXPECT_EQ(entered(), "");
        EXPECT_EQ(stars(), "");
    }
    EXPECT_EQ(t.dialogs.texts(), std::vector<std::string>(4, kRefused));
    EXPECT_TRUE(window().fakeForm().shown);

    window().type("Text1", "Secret");
    window().click("Command1");
    EXPECT_EQ(mainShown, 1);
    EXPECT_FALSE(window().fakeForm().shown) << "the gate hides once the main window shows";
}

TEST_F(GateFormTest, AnUnreadableFileIsReportedByTheButtonOnly) {
    // Enter and the button differ only in how a read failure is reported.
    t.files.makeUnreadable("C:\\Korvalen\\Korvalen.dat");
    window().type("Text1", "Secret");
    window().press("Text1", forms::kEnterKey);
    EXPECT_TRUE(t.dialogs.shown.empty()) << "Enter ends quietly";
    window().click("Command1");
    EXPECT_EQ(t.dialogs.texts(), std::vector<std::string>{kUnreadable});
    EXPECT_EQ(mainShown, 0);
}

TEST_F(GateFormTest, ASecondCheckCannotStartWhileTheFirstYields) {
    window().type("Text1", "Secret");
    int nested = 0;
    // The handler runs at each yield. nested staying at 1 shows that the Enter and the click made
    // inside the first check started no check of their own, and so caused no further yield.
    t.events.onYield = [&](int) {
        ++nested;
        window().press("Text1", forms::kEnterKey);  // arrives while the file is being read
        window().click("Command1");
    };
    window().click("Command1");
    t.events.onYield = nullptr;
    EXPECT_EQ(nested, 1);
    EXPECT_EQ(mainShown, 1);
    EXPECT_TRUE(t.dialogs.shown.empty());
}

TEST_F(GateFormTest, StartsWithTheFocusInTheBoxAndClosingReleasesThePasswordFile) {
    EXPECT_TRUE(window().get<fakes::FakeTextBox>("Text1").focused);
    EXPECT_TRUE(t.program.channels.isOpen(Channel::PasswordHold));
    window().close();
    EXPECT_FALSE(t.program.channels.isOpen(Channel::PasswordHold));
}

TEST(GateFormStart, AFolderThatCannotBeWrittenIsReportedAndStopsTheStart) {
    fakes::TestProgram t;
    fakes::FakeToolkit toolkit;
    t.files.makeReadOnlyFolder("C:\\Korvalen");
    forms::pwMain gate(t.program, toolkit, [] {});
    EXPECT_FALSE(gate.Form_Load());
    ASSERT_EQ(t.dialogs.shown.size(), 1u);
    // The message names the folder, ending in its backslash.
    EXPECT_NE(t.dialogs.shown[0].text.find("C:\\Korvalen\\"), std::string::npos);
}
