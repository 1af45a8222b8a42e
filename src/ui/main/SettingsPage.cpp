/*
 * Builds the Settings page and changes the stored password after a series of checks. The
 * constructor lays out three masked boxes for the old, new and confirmed password, a Save button
 * and a rule, and routes both the button and Enter in any box to Command2_Click. Command2_Click
 * uses saving_ to refuse a second save while one runs, then calls save and reports a
 * platform::RuntimeError as a message. save only calls FuncMod::SaveNewPassword once the old
 * password matches the stored one, the new one is non-empty, both copies agree, and it converts to
 * Windows-1252 and passes IsStorablePassword.
 */
#include "ui/main/SettingsPage.h"

#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "app/PasswordFile.h"
#include "app/Scrambler.h"
#include "platform/RuntimeError.h"
#include "text/Cp1252.h"
#include "ui/common/QtText.h"
#include "ui/common/Controls.h"
#include "ui/common/Twips.h"

namespace korvalen::ui {
namespace {

// Shared setup for the three password boxes: a child line edit with its object name, geometry,
// password echo mode and a style sheet that sets the masking character.
QLineEdit* passwordBox(QWidget* parent, const char* name, QRect geometry) {
    auto* box = new QLineEdit(parent);
    box->setObjectName(QString::fromLatin1(name));
    box->setGeometry(geometry);
    box->setEchoMode(QLineEdit::Password);
    box->setStyleSheet(QStringLiteral("QLineEdit { lineedit-password-character: 42; }"));
    return box;
}

}  // namespace

SettingsPage::SettingsPage(Program& program, QWidget* parent) : PageFrame(parent), program_(program) {
    setObjectName(QStringLiteral("setF"));
    setTitle(QStringLiteral("Settings"));
    setGeometry(twipsRect(120, 360, 5055, 3375));

    Text1 = passwordBox(this, "Text1", twipsRect(120, 360, 1695, 285));
    Label1 = makeLabel(this, "Label1", "Old password", twipsRect(1920, 360, 960, 195));
    Text2 = passwordBox(this, "Text2", twipsRect(120, 840, 1695, 285));
    Label2 = makeLabel(this, "Label2", "New password", twipsRect(1920, 840, 1050, 195));
    Text3 = passwordBox(this, "Text3", twipsRect(120, 1320, 1695, 285));
    Label3 = makeLabel(this, "Label3", "Confirm New Password", twipsRect(1920, 1320, 1635, 195));
    Command2 = makeButton(this, "Command2", "Save Password", twipsRect(3960, 1080, 975, 495));
    Line1 = new QFrame(this);
    Line1->setObjectName(QStringLiteral("Line1"));
    Line1->setFrameShape(QFrame::HLine);
    Line1->setFrameShadow(QFrame::Sunken);
    // A two-pixel sunken rule that starts one pixel above the converted top. Each end is converted
    // separately and the width is their difference, so the rule's right edge falls where a control
    // ending at 4920 would end, rather than at 120 plus the converted width of 4800.
    Line1->setGeometry(twips(120), twips(1800) - 1, twips(4920) - twips(120), 2);

    // Focus moves from old to new to confirm, then to the button.
    setTabOrder(Text1, Text2);
    setTabOrder(Text2, Text3);
    setTabOrder(Text3, Command2);
    connect(Command2, &QPushButton::clicked, this, &SettingsPage::Command2_Click);
    // Enter saves from any of the three boxes, whatever the shift state.
    for (QLineEdit* box : {Text1, Text2, Text3}) box->installEventFilter(this);
}

// Return and keypad Enter both run the save. Returning true keeps the key from reaching the box.
// Every other event goes on to PageFrame's filter.
bool SettingsPage::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            Command2_Click();
            return true;
        }
    }
    return PageFrame::eventFilter(watched, event);
}

void SettingsPage::Command2_Click() {
    // Reading the stored password yields; a second save must not start inside the first.
    if (saving_) return;
    // The flag is cleared after save returns or after the error message is shown, so the next
    // click works again.
    saving_ = true;
    try {
        save();
    } catch (const platform::RuntimeError& e) {
        // The message carries the error's own text. Like the other messages here, it breaks lines
        // with \r.
        program_.services.dialogs.msgBox(
            std::string("Korvalen could not use its password file (") + e.what() + ").\rThe password was not changed.",
            platform::MsgBoxButtons::Ok);
    }
    saving_ = false;
}

void SettingsPage::save() {
    auto& dialogs = program_.services.dialogs;
    // The stored password is read again on each save, so a change saved earlier is the one
    // compared.
    const std::string stored = FuncMod::GetStoredPassword(program_);
    // The comparison is exact, so case and blanks count. On a mismatch all three boxes are
    // cleared.
    if (fromQString(Text1->text()) != stored) {
        dialogs.msgBox("Origional Password does NOT match!\rPlease try again (Passwords ARE case sensitive)",
                       platform::MsgBoxButtons::Ok);
        Text1->clear();
        Text2->clear();
        Text3->clear();
        return;
    }
    // An empty new password ends the save with no message, and the boxes keep what was typed.
    if (Text2->text().isEmpty()) return;
    // When the two copies differ, only the new and confirm boxes are cleared, so the matching old
    // password stays.
    if (Text3->text() != Text2->text()) {
        dialogs.msgBox("New passwords do NOT match!\rPlease try again (Password ARE case sensitive)",
                       platform::MsgBoxButtons::Ok);
        Text2->clear();
        Text3->clear();
        return;
    }
    // A null result from the conversion is treated like a password that IsStorablePassword
    // rejects. Text3 is used here because it already equals Text2.
    const auto newPassword = text::utf8ToCp1252Exact(Text3->text().toStdString());
    if (!newPassword || !FuncMod::IsStorablePassword(*newPassword)) {
        dialogs.msgBox(
            "The new password holds a character that Korvalen cannot store.\r"
            "Please use letters, digits, punctuation and blanks only.",
            platform::MsgBoxButtons::Ok);
        Text2->clear();
        Text3->clear();
        return;
    }
    // Whether the save succeeds or fails, all three boxes are cleared afterwards.
    if (FuncMod::SaveNewPassword(program_, *newPassword)) {
        dialogs.msgBox("Save Successful!", platform::MsgBoxButtons::Ok);
    } else {
        dialogs.msgBox("The new password could not be saved.\rThe old password still applies.",
                       platform::MsgBoxButtons::Ok);
    }
    Text1->clear();
    Text2->clear();
    Text3->clear();
}

}  // namespace korvalen::ui
