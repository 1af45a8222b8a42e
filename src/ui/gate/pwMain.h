#pragma once

#include <QWidget>
#include <functional>

#include "app/GateView.h"
#include "app/Program.h"

class QLabel;
class QLineEdit;
class QPushButton;

namespace korvalen::ui {

// The password gate: one asterisk per typed character, the check on Enter or the Enter button.
class pwMain : public QWidget, public GateView {
    Q_OBJECT
public:
    // `showMainWindow` creates the main window on first use and shows it.
    pwMain(Program& program, std::function<void()> showMainWindow);

    // The load handler; false when the data files cannot be set up (the user has been told).
    bool Form_Load();

    void Text1_KeyPress(int keyAscii);
    void Text1_KeyUp();
    void Command1_Click();

    void setCaption(const std::string& caption) override;
    void setEnterEnabled(bool enabled) override;

    QLineEdit* Text1 = nullptr;
    QLabel* Label2 = nullptr;
    QLabel* Label1 = nullptr;
    QPushButton* Command1 = nullptr;

protected:
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Returns false when the check could not be completed.
    bool runCheck();

    Program& program_;
    std::function<void()> showMainWindow_;
    bool checking_ = false;
};

}  // namespace korvalen::ui
