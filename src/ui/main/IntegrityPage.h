#pragma once

#include "ui/common/ListBox.h"
#include "ui/common/PageFrame.h"
#include <string>
#include <string_view>

#include "app/Program.h"
#include "integrity/IntegrityView.h"

class QLabel;
class QProgressBar;
class QPushButton;

namespace korvalen::ui {

// The integrity checker: one test button per family of system files, a Stop button, the results
// of the last scan, its progress, the file in work and the time taken.
class IntegrityPage : public PageFrame, public IntegrityView {
    Q_OBJECT
public:
    IntegrityPage(Program& program, QWidget* parent);

    void Command5_Click();
    void Command6_Click();
    void Command7_Click();
    void Command8_Click();
    void Command9_Click();

    bool scanRunning() const { return scanning_; }

    ListBox* List1 = nullptr;
    QLabel* Label5 = nullptr;
    QPushButton* Command5 = nullptr;
    QPushButton* Command6 = nullptr;
    QPushButton* Command7 = nullptr;
    QPushButton* Command8 = nullptr;
    QLabel* Label8 = nullptr;
    QLabel* Label4 = nullptr;
    QPushButton* Command9 = nullptr;
    QLabel* Label7 = nullptr;
    QProgressBar* pb1 = nullptr;

    // What the scan shows.
    void setWindowCaption(const std::string& caption) override;
    void clearList() override;
    void addListItem(const std::string& item) override;
    int progressMax() const override;
    void setProgressMax(int max) override;
    int progressValue() const override;
    void setProgressValue(int value) override;
    void setCurrentFile(const std::string& text) override;
    void setTimeTaken(const std::string& text) override;

private:
    void runTest(std::string_view ext1, std::string_view ext2);

    Program& program_;
    bool scanning_ = false;
};

}  // namespace korvalen::ui
