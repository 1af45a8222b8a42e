#pragma once

#include "ui/common/ListBox.h"
#include "ui/common/PageFrame.h"
#include <string>

#include "app/Program.h"

class QLineEdit;
class QPushButton;

namespace korvalen::ui {

// The registry watcher: lists the values of the auto-start keys of the local machine and the
// current user, each with its data, when Refresh is pressed.
class RegWatchPage : public PageFrame {
    Q_OBJECT
public:
    RegWatchPage(Program& program, QWidget* parent);

    void Command1_Click();
    void List2_Click();

    // The lines of List2 in Windows-1252, as they were added.
    std::string lineAt(int row) const;
    int lineCount() const;

    QPushButton* Command1 = nullptr;
    ListBox* List2 = nullptr;
    QLineEdit* Text4 = nullptr;

private:
    void addLine(const std::string& line);

    Program& program_;
    // True while a listing runs; a Refresh pressed during one of its yields is ignored.
    bool listing_ = false;
};

}  // namespace korvalen::ui
