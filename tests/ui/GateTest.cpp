/*
 * Drives the password gate through real Qt key events over a fake program. It checks that typed
 * characters are recorded in program state and shown only as stars, that the matching password
 * opens the main window once, and that a wrong one is refused with a dialog and cleared. The
 * fixture writes both data files and loads the form, so each fixture test starts at a ready gate.
 * The GateStart tests build their own gate over a folder that cannot be written and check how that
 * failure is reported.
 */
#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

#include "app/Scrambler.h"
#include "fakes/TestProgram.h"
#include "QtForms.h"

using namespace korvalen;

namespace {

// Compared exactly, double space included, against every refusal dialog.
const std::string kRefused = "Password is incorrect.  Please try again";

class GateTest : public ::testing::Test {
protected:
    // The data files must exist before Form_Load reads them; the Salt line is "ABC" scrambled
    // under "Secret", and "Secret" is the word these tests expect to be accepted.
    GateTest() {
        t.files.addFile("C:\\Korvalen\\Integrity.dat", "");
        t.files.addFile("C:\\Korvalen\\Korvalen.dat",
                        "[Korvalen]\r\nPassword=xxxxxxxx\r\nSalt=" + FuncMod::ScrambleText("ABC", "Secret") + "\r\n");
        EXPECT_TRUE(gate.Form_Load());
    }
    // One key press per character, sent to the edit box.
    void type(const char* keys) { QTest::keyClicks(gate.Text1, QString::fromLatin1(keys)); }
    // Read from program state rather than the widget, because the widget is emptied after every
    // key.
    std::string entered() const { return t.program.state.EnteredPassword; }

    fakes::TestProgram t;
    int mainShown = 0;
    // Declared after t and mainShown so both exist when the gate is built; the callback counts how
    // often the main window would be shown.
    qtforms::QtGate gate{t.program, [this] { ++mainShown; }};
};

}  // namespace

// Trace: "abc", then Backspace drops the c, then "d" gives "abd" and three stars.
TEST_F(GateTest, ShowsOneStarPerCharacterAndNeverKeepsTheTypedText) {
    type("abc");
    QTest::keyClick(gate.Text1, Qt::Key_Backspace);
    type("d");
    EXPECT_EQ(entered(), "abd");
    EXPECT_EQ(gate.Label2->text(), "***");
    EXPECT_TRUE(gate.Text1->text().isEmpty());
    // Keys without a character code change nothing.
    QTest::keyClick(gate.Text1, Qt::Key_Left);
    QTest::keyClick(gate.Text1, Qt::Key_F5);
    EXPECT_EQ(entered(), "abd");
    // Control keys are recorded by their code; a paste is only its key.
    QTest::keyClick(gate.Text1, Qt::Key_Escape);
    // Ctrl+V arrives as character code 0x16 and is recorded as that one character.
    QTest::keyClick(gate.Text1, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(entered(), "abd\x1b\x16");
    EXPECT_EQ(gate.Label2->text(), "*****");
    // Text put into the box without a key event is thrown away as well.
    gate.Text1->insert(QStringLiteral("dropped"));
    EXPECT_TRUE(gate.Text1->text().isEmpty());
}

// The window must be active for focus and the Tab key to take effect; Escape then adds 0x1b as a
// third star.
TEST_F(GateTest, TabMovesToEnterAndDeleteTypesNothing) {
    gate.show();
    QApplication::setActiveWindow(gate.window);
    ASSERT_TRUE(QTest::qWaitForWindowActive(gate.window));
    gate.Text1->setFocus();
    type("ab");
    QTest::keyClick(gate.Text1, Qt::Key_Delete);
    QTest::keyClick(gate.Text1, Qt::Key_Escape);
    EXPECT_EQ(entered(), "ab\x1b");
    EXPECT_EQ(gate.Label2->text(), "***");
    QTest::keyClick(gate.Text1, Qt::Key_Tab);
    EXPECT_EQ(entered(), "ab\x1b");
    EXPECT_EQ(gate.Label2->text(), "***");
    EXPECT_TRUE(gate.Command1->hasFocus());
}

// Backspace on nothing typed neither records anything nor raises a dialog.
TEST_F(GateTest, BackspaceWithNothingTypedChangesNothing) {
    QTest::keyClick(gate.Text1, Qt::Key_Backspace);
    EXPECT_EQ(entered(), "");
    EXPECT_TRUE(gate.Label2->text().isEmpty());
    EXPECT_TRUE(t.dialogs.shown.empty());
}

TEST_F(GateTest, TheStoredPasswordOpensTheMainWindowByEnterOrButton) {
    gate.show();
    type("Secret");
    QTest::keyClick(gate.Text1, Qt::Key_Return);
    EXPECT_EQ(mainShown, 1);
    EXPECT_FALSE(gate.isVisible());
    // After success the gate hides but keeps its stars.
    EXPECT_EQ(gate.Label2->text(), "******") << "the typed text is kept after success";
    EXPECT_TRUE(t.dialogs.shown.empty());

    fakes::TestProgram t2;
    // A second program gets only the data file the first gate left, to show the button path opens
    // the main window just as Enter does.
    t2.files.addFile("C:\\Korvalen\\Korvalen.dat", *t.files.content("C:\\Korvalen\\Korvalen.dat"));
    int shown = 0;
    qtforms::QtGate gate2(t2.program, [&] { ++shown; });
    ASSERT_TRUE(gate2.Form_Load());
    QTest::keyClicks(gate2.Text1, QStringLiteral("Secret"));
    gate2.Command1->click();
    EXPECT_EQ(shown, 1);
}

TEST_F(GateTest, AWrongPasswordIsRefusedAndStartsOver) {
    // Wrong case, a trailing space, nothing at all and a prefix each differ from "Secret"; after
    // each, the typed text and stars are cleared.
    for (const char* attempt : {"secret", "Secret ", "", "Secre"}) {
        type(attempt);
        QTest::keyClick(gate.Text1, Qt::Key_Return);
        EXPECT_EQ(mainShown, 0) << attempt;
        EXPECT_EQ(entered(), "");
        EXPECT_TRUE(gate.Label2->text().isEmpty());
    }
    EXPECT_EQ(t.dialogs.texts(), std::vector<std::string>(4, kRefused));
    type("Secret");
    // Four refusals in a row do not lock out the right word, entered here through the click
    // handler directly.
    gate.Command1_Click();
    EXPECT_EQ(mainShown, 1);
}

// Characters outside Latin-1 are recorded as '?', while e acute becomes the single byte 0xE9, so
// multi-byte input never yields bytes that happen to match.
TEST_F(GateTest, NonAnsiCharactersCannotMatchByAccident) {
    for (const char* utf8 : {"\xE4\xB8\xAD", "\xC3\xA9"}) {  // a CJK ideograph, e acute
        QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString::fromUtf8(utf8));
        QApplication::sendEvent(gate.Text1, &press);
    }
    EXPECT_EQ(entered(), "?\xE9");
}

TEST_F(GateTest, ASecondCheckCannotStartWhileTheFirstYields) {
    type("Secret");
    int nestedChecks = 0;
    // Runs at each yield of the check; the nested Return and click must both be ignored, so
    // exactly one yield happens, the main window opens once and no refusal appears.
    t.events.onYield = [&](int) {
        ++nestedChecks;
        QTest::keyClick(gate.Text1, Qt::Key_Return);  // arrives while the file is being read
        gate.Command1_Click();
    };
    gate.Command1_Click();
    // Cleared so later yields do not press keys again.
    t.events.onYield = nullptr;
    EXPECT_EQ(nestedChecks, 1);
    EXPECT_EQ(mainShown, 1);
    EXPECT_TRUE(t.dialogs.shown.empty());
}

// The password file stays held on its channel from load until the gate closes; closing releases it
// and leaves the file's content intact.
TEST_F(GateTest, ClosingTheGateReleasesThePasswordFile) {
    EXPECT_TRUE(t.program.channels.isOpen(Channel::PasswordHold));
    gate.show();
    gate.close();
    EXPECT_FALSE(t.program.channels.isOpen(Channel::PasswordHold));
    EXPECT_EQ(t.files.content("C:\\Korvalen\\Korvalen.dat")->substr(0, 10), "[Korvalen]");
}

TEST(GateStart, AFolderThatCannotBeWrittenIsReportedAndStopsTheStart) {
    fakes::TestProgram t;
    // A folder that cannot be written: the load fails with one dialog naming it, and no data file
    // is created.
    t.files.makeReadOnlyFolder("C:\\Korvalen");
    qtforms::QtGate gate(t.program, [] {});
    EXPECT_FALSE(gate.Form_Load());
    ASSERT_EQ(t.dialogs.shown.size(), 1u);
    EXPECT_NE(t.dialogs.shown[0].text.find("C:\\Korvalen\\"), std::string::npos);
    EXPECT_FALSE(t.files.exists("C:\\Korvalen\\Korvalen.dat"));
}

TEST(GateStart, TheFolderIsNamedAsTheUserKnowsIt) {
    fakes::TestProgram t;
    t.files.makeReadOnlyFolder("C:\\Korvalen");
    // The runtime maps the internal folder to the path the user sees; the message must begin with
    // that path and contain no internal drive path.
    t.runtime.userPaths["C:\\Korvalen\\"] = "/home/ann/.local/share/korvalen/";
    qtforms::QtGate gate(t.program, [] {});
    EXPECT_FALSE(gate.Form_Load());
    ASSERT_EQ(t.dialogs.shown.size(), 1u);
    EXPECT_EQ(
        t.dialogs.shown[0].text.find("Korvalen cannot set up its data files in\r/home/ann/.local/share/korvalen/\r("),
        0u);
    EXPECT_EQ(t.dialogs.shown[0].text.find("C:\\"), std::string::npos);
    EXPECT_FALSE(t.files.exists("C:\\Korvalen\\Korvalen.dat"));
}
