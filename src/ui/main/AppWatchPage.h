#pragma once

#include "ui/common/ListBox.h"
#include "ui/common/PageFrame.h"
#include <string>

#include "app/Program.h"
#include "platform/Desktop.h"

class QLabel;
class QLineEdit;
class QPushButton;

namespace korvalen::ui {

// The application watcher: lists the desktop's titled top-level windows, shows a window's class and
// process id, brings a window to the top or asks it to close.
class AppWatchPage : public PageFrame {
    Q_OBJECT
public:
    AppWatchPage(Program& program, QWidget* parent);

    void cmdRefresh_Click();
    void lstOpenWindows_Click();
    void cmdActivate_Click();
    void Command4_Click();

    QLineEdit* txtTitle = nullptr;
    QPushButton* cmdRefresh = nullptr;
    QPushButton* cmdActivate = nullptr;
    QPushButton* Command4 = nullptr;
    ListBox* lstOpenWindows = nullptr;
    QLabel* lblClassName = nullptr;
    QLabel* lblCount = nullptr;
    QLabel* lblProcessID = nullptr;

private:
    // The window the Activate and Close App buttons act on, or 0.
    platform::HWND targetWindow();
    // Text of the selected list entry; empty when none is selected.
    std::string selectedTitle() const;

    Program& program_;
};

}  // namespace korvalen::ui
