/*
 * Tests the password-change page of the main window against a fake file store holding a password
 * file whose stored password reads back as Old. Each test fills Text1 with the current password
 * and Text2 and Text3 with the new one and its confirmation, then triggers Command2 by click,
 * direct call or the Return key. It checks the dialog texts, which boxes were cleared, and what
 * FuncMod::GetStoredPassword reads back from the file. The fixture's page is declared after the
 * test program, so its widget lookups run against a program that already exists.
 */
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

#include "app/PasswordFile.h"
#include "app/Scrambler.h"
#include "fakes/TestProgram.h"
#include "platform/RuntimeError.h"
#include "QtForms.h"

using namespace korvalen;

namespace {

// Path set as the program's password file; the fixture creates it in the fake file store.
const std::string kFile = "C:\\Korvalen\\Korvalen.dat";
// Exact texts the page must show, each with a \r separating its two lines.
const std::string kOldWrong = "Origional Password does NOT match!\rPlease try again (Passwords ARE case sensitive)";
const std::string kNewMismatch = "New passwords do NOT match!\rPlease try again (Password ARE case sensitive)";

class SettingsPageTest : public ::testing::Test {
protected:
    SettingsPageTest() {
        t.program.state.PasswordFile = kFile;
        // Password holds eight placeholder characters; Salt holds ScrambleText of ABC and Old, and
        // GetStoredPassword reads back Old.
        t.files.addFile(kFile,
                        "[Korvalen]\r\nPassword=xxxxxxxx\r\nSalt=" + FuncMod::ScrambleText("ABC", "Old") + "\r\n");
    }
    // Converts from UTF-8, so tests can pass characters that Windows-1252 lacks.
    void fill(const char* old, const char* next, const char* confirm) {
        page.Text1->setText(QString::fromUtf8(old));
        page.Text2->setText(QString::fromUtf8(next));
        page.Text3->setText(QString::fromUtf8(confirm));
    }
    // Snapshot of the three boxes, used to see which ones a refusal or a save cleared.
    std::vector<QString> boxes() const { return {page.Text1->text(), page.Text2->text(), page.Text3->text()}; }

    fakes::TestProgram t;
    // Holds its own QtMain rather than a page subclass; the widget pointers are initialised after
    // main because they are declared after it.
    struct Page {
        explicit Page(Program& program) : main(program) {}
        void Command2_Click() { main.form.settingsPage().Command2_Click(); }
        qtforms::QtMain main;
        QLineEdit* Text1 = main.find<QLineEdit>("Text1");
        QLineEdit* Text2 = main.find<QLineEdit>("Text2");
        QLineEdit* Text3 = main.find<QLineEdit>("Text3");
        QPushButton* Command2 = main.find<QPushButton>("Command2");
    } page{t.program};
};

}  // namespace

TEST_F(SettingsPageTest, SavesANewPasswordThatTheNextCheckAccepts) {
    const std::string before = *t.files.content(kFile);
    fill("Old", " New one ", " New one ");
    page.Command2->click();
    EXPECT_EQ(t.dialogs.texts(), std::vector<std::string>{"Save Successful!"});
    EXPECT_EQ(boxes(), (std::vector<QString>{"", "", ""}));
    const std::string after = *t.files.content(kFile);
    // The first 21 bytes, the section header, CRLF and "Password=", are unchanged.
    EXPECT_EQ(after.substr(0, 21), before.substr(0, 21));
    // From byte 29, past the eight-character Password value, the Salt line holds the new password
    // scrambled with its spaces, while the read-back below comes without them.
    EXPECT_EQ(after.substr(29), "\r\nSalt=" + FuncMod::ScrambleText("ABC", " New one ") + "\r\n");
    EXPECT_EQ(FuncMod::GetStoredPassword(t.program), "New one");
}

TEST_F(SettingsPageTest, RefusalsFollowTheOrderOfTheChecks) {
    struct Case {
        const char *old, *next, *confirm;
        std::vector<std::string> messages;
        std::vector<QString> boxesAfter;
    };
    const std::vector<Case> cases = {
        {"old", "", "", {kOldWrong}, {"", "", ""}},              // the current password is compared first
        {"Old", "", "anything", {}, {"Old", "", "anything"}},    // empty new password: nothing at all
        {"Old", "abc", "ABC", {kNewMismatch}, {"Old", "", ""}},  // letter case counts
    };
    for (const auto& c : cases) {
        // Dialogs are cleared for each case and fill rewrites all three boxes, so cases do not
        // carry state into each other.
        t.dialogs.shown.clear();
        fill(c.old, c.next, c.confirm);
        page.Command2_Click();
        EXPECT_EQ(t.dialogs.texts(), c.messages) << c.old << "/" << c.next << "/" << c.confirm;
        EXPECT_EQ(boxes(), c.boxesAfter);
    }
    // No case saved anything.
    EXPECT_EQ(FuncMod::GetStoredPassword(t.program), "Old");
}

TEST_F(SettingsPageTest, RefusesCharactersThePasswordFileCannotHold) {
    for (const char* bad : {"tab\there", "\xE4\xB8\xAD", "\xC3\xBF"}) {  // control, CJK, y with diaeresis
        t.dialogs.shown.clear();
        fill("Old", bad, bad);
        page.Command2_Click();
        ASSERT_EQ(t.dialogs.shown.size(), 1u) << bad;
        // Checked by substring only; the rest of the message is not pinned down here.
        EXPECT_NE(t.dialogs.shown[0].text.find("cannot store"), std::string::npos);
    }
    EXPECT_EQ(FuncMod::GetStoredPassword(t.program), "Old");
}

TEST_F(SettingsPageTest, EnterSavesFromEveryBoxWhateverTheShiftState) {
    // Each pass starts from whatever the last one stored, Old, then Next, then Next again, so
    // every save needs the current password.
    for (QLineEdit* box : {page.Text3, page.Text1, page.Text2}) {
        const std::string current = FuncMod::GetStoredPassword(t.program);
        fill(current.c_str(), "Next", "Next");
        t.dialogs.shown.clear();
        // Shift is held only for Text3, so a shifted Return must save as well.
        QTest::keyClick(box, Qt::Key_Return, box == page.Text3 ? Qt::ShiftModifier : Qt::NoModifier);
        EXPECT_EQ(t.dialogs.texts(), std::vector<std::string>{"Save Successful!"});
    }
}

TEST_F(SettingsPageTest, AFailedWriteIsNotReportedAsSuccess) {
    // Makes the commit step of any file replacement fail with a disk-full error.
    t.files.beforeReplaceCommit = [](const std::string&) { throw platform::RuntimeError(platform::kDiskFull, "full"); };
    fill("Old", "New", "New");
    page.Command2_Click();
    ASSERT_EQ(t.dialogs.shown.size(), 1u);
    EXPECT_NE(t.dialogs.shown[0].text, "Save Successful!");
    // The hook is removed before reading back; the stored password is still Old, so the failed
    // replacement left the old content in place.
    t.files.beforeReplaceCommit = nullptr;
    EXPECT_EQ(FuncMod::GetStoredPassword(t.program), "Old");
}
