/*
 * Runs RunGateThenMainWindow over fakes, passing a callback that counts program ends and a loop
 * function that plays the user from inside the loop. One test types the password stored in the
 * fake file, then closes the main window; the other puts a folder where the password file goes, so
 * the gate cannot start.
 */
#include <gtest/gtest.h>

#include "app/Scrambler.h"
#include "fakes/TestProgram.h"
#include "forms/FakeToolkit.h"
#include "forms/Session.h"

using namespace korvalen;

namespace {

const std::string kFolder = "C:\\Korvalen\\";

class SessionTest : public ::testing::Test {
protected:
    fakes::FakeWindow& window(const char* name) { return *toolkit.windows.at(name); }

    fakes::TestProgram t;
    fakes::FakeToolkit toolkit;
    int ended = 0;
};

}  // namespace

TEST_F(SessionTest, TheGateLeadsToTheMainWindowWhoseCloseEndsTheProgram) {
    // The Salt line is made with ScrambleText from "Secret", the password typed below.
    t.files.addFile(kFolder + "Korvalen.dat",
                    "[Korvalen]\r\nPassword=xxxxxxxx\r\nSalt=" + FuncMod::ScrambleText("ABC", "Secret") + "\r\n");
    const int status = forms::RunGateThenMainWindow(
        t.program, toolkit, [this] { ++ended; },
        [this] {
            EXPECT_TRUE(window("pwMain").fakeForm().shown) << "the gate is up when the loop starts";
            EXPECT_EQ(toolkit.windows.count("mForm1"), 0U) << "no main window before the password";
            window("pwMain").type("Text1", "Secret");
            window("pwMain").click("Command1");
            EXPECT_TRUE(window("mForm1").fakeForm().shown);
            window("mForm1").close();
            // Whatever the loop returns becomes RunGateThenMainWindow's status, as checked below.
            return 7;
        });
    EXPECT_EQ(status, 7) << "the loop's own exit code";
    EXPECT_EQ(ended, 1);
}

TEST_F(SessionTest, AGateThatCannotStartEndsWithOneAndNoLoop) {
    // With a folder at the file's path, start-up gives status 1, shows exactly one dialog and
    // never runs the loop.
    t.files.addFolder(kFolder + "Korvalen.dat");  // refused: a folder where the password file goes
    bool looped = false;
    const int status = forms::RunGateThenMainWindow(
        t.program, toolkit, [this] { ++ended; },
        [&] {
            looped = true;
            return 0;
        });
    EXPECT_EQ(status, 1);
    EXPECT_FALSE(looped) << "the gate was never shown";
    EXPECT_EQ(t.dialogs.texts().size(), 1U) << "the refusal is said once";
}
