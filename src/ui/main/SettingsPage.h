/*
 * Declares the Settings page, a PageFrame with three password boxes, their labels, a save button
 * and a rule. Command2_Click is public, while the key filter and the save steps stay private.
 */
#pragma once

#include "ui/common/PageFrame.h"

#include "app/Program.h"

class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;

namespace korvalen::ui {

// The Settings page: the current password once, the new one twice.
class SettingsPage : public PageFrame {
    Q_OBJECT
public:
    SettingsPage(Program& program, QWidget* parent);

    void Command2_Click();

    QLineEdit* Text1 = nullptr;
    QLabel* Label1 = nullptr;
    QLineEdit* Text2 = nullptr;
    QLabel* Label2 = nullptr;
    QLineEdit* Text3 = nullptr;
    QLabel* Label3 = nullptr;
    QPushButton* Command2 = nullptr;
    QFrame* Line1 = nullptr;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void save();

    Program& program_;
    // True for the length of one save, so a click or Enter that arrives meanwhile is dropped.
    bool saving_ = false;
};

}  // namespace korvalen::ui
