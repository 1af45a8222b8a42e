#pragma once

#include <QWidget>
#include <array>
#include <functional>

#include "app/Program.h"
#include "ui/main/PageSet.h"

class QTabBar;
class QFrame;

namespace korvalen::ui {

// The main window: a tab strip over five page frames, one visible at a time.
class mForm1 : public QWidget {
    Q_OBJECT
public:
    explicit mForm1(Program& program);

    void TabStrip1_Click();
    // Ends the program at once; tests replace it.
    std::function<void()> endProgram;

    QTabBar* TabStrip1 = nullptr;
    PageSet pages;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    Program& program_;
    QFrame* tabBody_ = nullptr;
};

}  // namespace korvalen::ui
