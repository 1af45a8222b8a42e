/*
 * Runs the password gate. Each key typed into Text1 is appended to the entered password and shown
 * as one more star in Label2, and the box is cleared at once. Enter or the button compares the
 * entered password with the stored one. A match shows the main window through the callback and
 * hides the gate. Session calls Form_Load and needs it to succeed before the gate is shown.
 */
#include "forms/pwMain.h"

#include "app/DataFiles.h"
#include "app/PasswordFile.h"
#include "app/Startup.h"
#include "forms/ClickHandlers.h"
#include "forms/KeyCodes.h"
#include "forms/Layouts.h"
#include "platform/RuntimeError.h"

namespace korvalen::forms {
namespace {

// The box the password is typed in; it hands every key to the form.
constexpr std::string_view kPasswordBox = "Text1";

constexpr std::array<ClickHandler<pwMain>, 1> kClicks = {{
    {"Command1", &pwMain::Command1_Click},
}};

}  // namespace

// window_ is made before Text1, Label2 and Command1 are looked up on it, as the declared order
// requires.
pwMain::pwMain(Program& program, Toolkit& toolkit, std::function<void()> showMainWindow)
    : program_(program),
      showMainWindow_(std::move(showMainWindow)),
      window_(toolkit.createWindow(pwMainLayout(), *this)),
      Text1(window_->control<TextBox>(kPasswordBox)),
      Label2(window_->control<Label>("Label2")),
      Command1(window_->control<CommandButton>("Command1")) {
    Text1.setFocus();
}

// Both failures show a message, close every channel and return false, and Session then returns 1.
bool pwMain::Form_Load() {
    try {
        GateFormLoad(program_, *this);
        return true;
    } catch (const DataFileRefused& e) {
        program_.services.dialogs.msgBox(e.what(), platform::MsgBoxButtons::Ok);
        program_.channels.closeAll();
        return false;
    } catch (const platform::RuntimeError& e) {
        program_.services.dialogs.msgBox("Korvalen cannot set up its data files in\r" +
                                             program_.services.runtime.pathForUser(program_.state.AppPath) + "\r(" +
                                             e.what() + ").  Check that the folder exists and can be written.",
                                         platform::MsgBoxButtons::Ok);
        program_.channels.closeAll();
        return false;
    }
}

void pwMain::Form_Unload() { GateFormUnload(program_); }

void pwMain::Text1_KeyPress(int keyAscii) {
    auto& entered = program_.state.EnteredPassword;
    // Backspace removes one character and one star. When both are already empty, nothing changes.
    if (keyAscii == kBackspaceKey) {
        if (!entered.empty()) entered.pop_back();
        std::string stars = Label2.caption();
        if (!stars.empty()) stars.pop_back();
        Label2.setCaption(stars);
    } else if (keyAscii == kEnterKey) {
        runCheck();  // a check that fails part-way ends quietly here
    } else {
        // Any other code is appended as one character with one star. For example, 'a' (97) adds
        // "a" and "*".
        entered += static_cast<char>(keyAscii);
        Label2.setCaption(Label2.caption() + '*');
    }
    // Runs after every branch, so the box never shows the password.
    Text1.setText("");
}

void pwMain::Text1_KeyUp() { Text1.setText(""); }

// Typed keys never reach the box; anything else put into it (a drop) is removed at once.
void pwMain::Text1_Change() {
    if (!Text1.text().empty()) Text1.setText("");
}

void pwMain::Command1_Click() {
    // Only a failed read shows this message. A refused re-entry stays silent, and a finished check
    // has already acted or shown its own message.
    if (runCheck() == Check::Failed) {
        program_.services.dialogs.msgBox("Korvalen could not read its password file.  Please try again.",
                                         platform::MsgBoxButtons::Ok);
    }
}

// The guard lives in the inner scope, so the flag covers only the file read. It is released before
// the main window opens or a message appears. A check started during the read returns
// AlreadyRunning.
pwMain::Check pwMain::runCheck() {
    std::string stored;
    {
        // The check yields while it reads the file; a second check must not start inside it.
        ReentryGuard guard(checking_);
        if (!guard) return Check::AlreadyRunning;
        try {
            stored = FuncMod::GetStoredPassword(program_);
        } catch (const platform::RuntimeError&) {
            return Check::Failed;
        }
    }
    auto& entered = program_.state.EnteredPassword;
    if (entered == stored) {
        // The main window is shown and made active before the gate hides.
        showMainWindow_();
        window_->hide();
        return Check::Done;
    }
    program_.services.dialogs.msgBox("Password is incorrect.  Please try again", platform::MsgBoxButtons::Ok);
    // Clears the stars, the box and the entered text, so the next attempt starts empty.
    Label2.setCaption("");
    Text1.setText("");
    entered.clear();
    return Check::Done;
}

void pwMain::Click(std::string_view control) { dispatchClick(kClicks, *this, control); }

bool pwMain::KeyPress(std::string_view control, int keyAscii) {
    // Only Text1's keys are taken; returning true keeps each of them from reaching the box.
    if (control != kPasswordBox) return false;
    Text1_KeyPress(keyAscii);
    return true;
}

void pwMain::KeyUp(std::string_view control) {
    if (control == kPasswordBox) Text1_KeyUp();
}

void pwMain::Change(std::string_view control) {
    if (control == kPasswordBox) Text1_Change();
}

std::vector<std::string_view> pwMain::controlNames() const {
    std::vector<std::string_view> names{kPasswordBox};
    addControlNames(kClicks, names);
    return names;
}

// Hands the caption to the window's form.
void pwMain::setCaption(const std::string& caption) { window_->form().setCaption(caption); }

void pwMain::setEnterEnabled(bool enabled) { Command1.setEnabled(enabled); }

}  // namespace korvalen::forms
