#include "forms/SettingsPage.h"

#include <algorithm>

#include "app/DataFiles.h"
#include "app/PasswordFile.h"
#include "app/Scrambler.h"
#include "forms/ClickHandlers.h"
#include "forms/KeyCodes.h"
#include "platform/RuntimeError.h"

namespace korvalen::forms {
namespace {

// The boxes in which Enter saves.
constexpr std::array<std::string_view, 3> kEnterSaves = {"Text1", "Text2", "Text3"};

constexpr std::array<ClickHandler<SettingsPage>, 1> kClicks = {{
    {"Command2", &SettingsPage::Command2_Click},
}};

}  // namespace

SettingsPage::SettingsPage(Program& program, Window& window)
    : program_(program),
      Text1(window.control<TextBox>("Text1")),
      Text2(window.control<TextBox>("Text2")),
      Text3(window.control<TextBox>("Text3")) {}

void SettingsPage::Command2_Click() {
    // Reading the stored password yields; a second save must not start inside the first.
    ReentryGuard guard(saving_);
    if (!guard) return;
    try {
        save();
    } catch (const platform::RuntimeError& e) {
        program_.services.dialogs.msgBox(
            std::string("Korvalen could not use its password file (") + e.what() + ").\rThe password was not changed.",
            platform::MsgBoxButtons::Ok);
    }
}

void SettingsPage::clear(std::initializer_list<TextBox*> boxes) {
    for (TextBox* box : boxes) box->setText("");
}

std::optional<std::string> SettingsPage::unstorableCharacter(const std::string& password) const {
    // The box has put "?" in place of such a character, so it can only be described.
    if (!Text3.textIsWindows1252()) return std::string("a character outside the Windows-1252 code page");
    const auto c = FuncMod::FirstUnstorableCharacter(password);
    if (!c) return std::nullopt;
    // The only visible characters refused are those whose scrambled code would pass 255; the rest
    // (control characters, the code page's undefined codes) show as nothing and are named by code.
    const auto code = static_cast<unsigned char>(*c);
    if (code <= 255 - FuncMod::ScrambleOffset) return "an invisible character (code " + std::to_string(code) + ")";
    return "\"" + std::string(1, *c) + "\"";
}

void SettingsPage::save() {
    auto& dialogs = program_.services.dialogs;
    // A link put in the file's place since start-up is read through, never written: the password
    // it leads to is no reason to say the current one was mistyped.
    if (const auto refusal = RefusalOf(program_, program_.state.PasswordFile)) {
        dialogs.msgBox(refusal->reason + "\rThe password was not changed.", platform::MsgBoxButtons::Ok);
        clear({&Text1, &Text2, &Text3});
        return;
    }
    const std::string stored = FuncMod::GetStoredPassword(program_);
    if (Text1.text() != stored) {
        dialogs.msgBox("Origional Password does NOT match!\rPlease try again (Passwords ARE case sensitive)",
                       platform::MsgBoxButtons::Ok);
        clear({&Text1, &Text2, &Text3});
        return;
    }
    if (Text2.text().empty()) return;
    if (Text3.text() != Text2.text()) {
        dialogs.msgBox("New passwords do NOT match!\rPlease try again (Password ARE case sensitive)",
                       platform::MsgBoxButtons::Ok);
        clear({&Text2, &Text3});
        return;
    }
    const std::string newPassword = Text3.text();
    if (const auto refused = unstorableCharacter(newPassword)) {
        dialogs.msgBox("The new password holds " + *refused + ", which Korvalen cannot store.\r" +
                           "Please choose a password without it.",
                       platform::MsgBoxButtons::Ok);
        clear({&Text2, &Text3});
        return;
    }
    if (FuncMod::SaveNewPassword(program_, newPassword)) {
        dialogs.msgBox("Save Successful!", platform::MsgBoxButtons::Ok);
    } else {
        dialogs.msgBox("The new password could not be saved.\rThe old password still applies.",
                       platform::MsgBoxButtons::Ok);
    }
    clear({&Text1, &Text2, &Text3});
}

void SettingsPage::Click(std::string_view control) { dispatchClick(kClicks, *this, control); }

std::vector<std::string_view> SettingsPage::controlNames() const {
    std::vector<std::string_view> names(kEnterSaves.begin(), kEnterSaves.end());
    addControlNames(kClicks, names);
    return names;
}

bool SettingsPage::KeyPress(std::string_view control, int keyAscii) {
    if (keyAscii != kEnterKey || std::ranges::find(kEnterSaves, control) == kEnterSaves.end()) return false;
    Command2_Click();
    return true;
}

}  // namespace korvalen::forms
