/*
 * Exercises the password page of the main window: Text1 takes the current password, Text2 and
 * Text3 take the new one twice, and Command2, or Enter in any box, saves. The fixture writes a
 * password file holding "Old" and points the program's state at it, then each check reads the
 * result back with GetStoredPassword. Other tests make a yield throw or click again, or put a link
 * at the file, to check that saving stays possible afterwards, cannot nest, and writes nothing
 * through a link.
 */
#include <gtest/gtest.h>

#include <stdexcept>

#include "app/PasswordFile.h"
#include "app/Scrambler.h"
#include "fakes/TestProgram.h"
#include "forms/FakeToolkit.h"
#include "forms/KeyCodes.h"
#include "forms/mForm1.h"

using namespace korvalen;

namespace {

const std::string kFile = "C:\\Korvalen\\Korvalen.dat";
const std::string kOldWrong = "Origional Password does NOT match!\rPlease try again (Passwords ARE case sensitive)";
const std::string kNewMismatch = "New passwords do NOT match!\rPlease try again (Password ARE case sensitive)";
// Builds the refusal text around a description of the character, as in cannotStore("an invisible
// character (code 9)") for a tab.
std::string cannotStore(const std::string& what) {
    return "The new password holds " + what + ", which Korvalen cannot store.\rPlease choose a password without it.";
}

class SettingsFormTest : public ::testing::Test {
protected:
    // The constructor body runs after every member, the form included, has been built, so the file
    // and its path are set only after mForm1 exists.
    SettingsFormTest() {
        t.program.state.PasswordFile = kFile;
        t.files.addFile(kFile,
                        "[Korvalen]\r\nPassword=xxxxxxxx\r\nSalt=" + FuncMod::ScrambleText("ABC", "Old") + "\r\n");
    }
    fakes::FakeWindow& window() { return *toolkit.windows.at("mForm1"); }
    void fill(const std::string& old, const std::string& next, const std::string& confirm) {
        window().put("Text1", old);
        window().put("Text2", next);
        window().put("Text3", confirm);
    }
    std::vector<std::string> boxes() {
        return {window().get<fakes::FakeTextBox>("Text1").value, window().get<fakes::FakeTextBox>("Text2").value,
                window().get<fakes::FakeTextBox>("Text3").value};
    }

    fakes::TestProgram t;
    fakes::FakeToolkit toolkit;
    forms::mForm1 form{t.program, toolkit, [] {}};
};

}  // namespace

TEST_F(SettingsFormTest, EachOutcomeHasItsMessageAndClearsItsBoxes) {
    struct Case {
        const char *old, *next, *confirm;
        std::vector<std::string> messages;
        std::vector<std::string> boxesAfter;
        const char* stored;
    };
    // Each case gives the three inputs, the dialog texts expected in order, the box contents
    // afterwards and the password stored afterwards; all cases before the last expect "Old", so
    // the saving case must stay last.
    const std::vector<Case> cases = {
        {"old", "", "", {kOldWrong}, {"", "", ""}, "Old"},              // the current password comes first
        {"Old", "", "anything", {}, {"Old", "", "anything"}, "Old"},    // no new password: nothing at all
        {"Old", "abc", "ABC", {kNewMismatch}, {"Old", "", ""}, "Old"},  // letter case counts
        {"Old", "tab\there", "tab\there", {cannotStore("an invisible character (code 9)")}, {"Old", "", ""}, "Old"},
        // A letter of the code page whose scrambled code would pass 255 is named.
        {"Old", "J\xfcrgen", "J\xfcrgen", {cannotStore("\"\xfc\"")}, {"Old", "", ""}, "Old"},
        {"Old", "x\x81", "x\x81", {cannotStore("an invisible character (code 129)")}, {"Old", "", ""}, "Old"},
        {"Old", " New one ", " New one ", {"Save Successful!"}, {"", "", ""}, "New one"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.old) + "/" + c.next + "/" + c.confirm);
        // Only the dialogs are cleared between cases; the stored password carries over from case
        // to case.
        t.dialogs.shown.clear();
        fill(c.old, c.next, c.confirm);
        window().click("Command2");
        EXPECT_EQ(t.dialogs.texts(), c.messages);
        EXPECT_EQ(boxes(), c.boxesAfter);
        EXPECT_EQ(FuncMod::GetStoredPassword(t.program), c.stored);
    }
}

TEST_F(SettingsFormTest, ACharacterOutsideWindows1252IsRefusedNotStoredAsAQuestionMark) {
    window().put("Text1", "Old");
    // Unlike fill(), these puts pass false; the refusal must name a character outside Windows-1252
    // and leave "Old" stored.
    window().put("Text2", "a?b", false);
    window().put("Text3", "a?b", false);
    window().click("Command2");
    EXPECT_EQ(t.dialogs.texts(),
              std::vector<std::string>{cannotStore("a character outside the Windows-1252 code page")});
    EXPECT_EQ(FuncMod::GetStoredPassword(t.program), "Old");
}

TEST_F(SettingsFormTest, EnterInAnyBoxSavesAndIsTakenOtherKeysType) {
    for (const char* box : {"Text3", "Text1", "Text2"}) {
        SCOPED_TRACE(box);
        // The current password is read afresh because each pass saves "Next"; Text3 gets "Nex" so
        // that the 't' key press must type into it for the two new boxes to match.
        fill(FuncMod::GetStoredPassword(t.program), "Next", "Nex");
        window().press("Text3", 't');
        // Cleared after the key press, so the only message counted is the one from Enter.
        t.dialogs.shown.clear();
        window().press(box, forms::kEnterKey);
        EXPECT_EQ(t.dialogs.texts(), std::vector<std::string>{"Save Successful!"});
        EXPECT_EQ(boxes(), (std::vector<std::string>{"", "", ""}));
    }
}

// A failure that is not the file's own must not leave the page unable to save ever again.
TEST_F(SettingsFormTest, ASaveThatFailsInAnyWayLeavesSavingPossible) {
    fill("Old", "Next", "Next");
    // Every yield throws, and the save lets the exception out; the second save must still succeed,
    // so the page is not left believing a save is running.
    t.events.onYield = [](int) { throw std::logic_error("broken"); };
    EXPECT_THROW(window().click("Command2"), std::logic_error);
    t.events.onYield = nullptr;
    t.dialogs.shown.clear();
    fill("Old", "Next", "Next");
    window().click("Command2");
    EXPECT_EQ(t.dialogs.texts(), std::vector<std::string>{"Save Successful!"});
}

TEST_F(SettingsFormTest, ASecondSaveCannotStartWhileTheFirstYields) {
    fill("Old", "Next", "Next");
    int nested = 0;
    t.events.onYield = [&](int) {
        // nested++ lets the hook click only once; a single success message shows that the nested
        // click did not save again.
        if (nested++ == 0) window().click("Command2");
    };
    window().click("Command2");
    t.events.onYield = nullptr;
    EXPECT_EQ(t.dialogs.texts(), std::vector<std::string>{"Save Successful!"});
}

// A link put at the password file after start-up leads to another password; the user is told what
// stands there, and nothing is written.
TEST_F(SettingsFormTest, ALinkAtThePasswordFileIsNamedAndNothingIsWritten) {
    const std::string elsewhere =
        "[Korvalen]\r\nPassword=xxxxxxxx\r\nSalt=" + FuncMod::ScrambleText("ABC", "Other") + "\r\n";
    // The file at kFile is replaced with one holding "Other", then marked as a link.
    t.files.addFile(kFile, elsewhere);
    t.files.addLink(kFile);
    // The message must name this mapped path, not kFile.
    t.runtime.userPaths[kFile] = "/home/ann/.local/share/korvalen/Korvalen.dat";
    // Saved beforehand so that the check below proves no replacement was made.
    const int replacements = t.files.replaceCount;
    fill("Old", "Next", "Next");
    window().click("Command2");
    EXPECT_EQ(t.dialogs.texts(), std::vector<std::string>{"Korvalen will not use "
                                                          "/home/ann/.local/share/korvalen/Korvalen.dat: it is a link "
                                                          "to another file.\rThe password was not changed."});
    // The boxes are cleared even though nothing was written.
    EXPECT_EQ(boxes(), (std::vector<std::string>{"", "", ""}));
    EXPECT_EQ(t.files.replaceCount, replacements);
    EXPECT_EQ(t.files.content(kFile), elsewhere);
}
