#pragma once

#include <QGroupBox>

#include "app/Program.h"

namespace korvalen::ui {

// The five page frames of the main window, in tab order.
struct PageSet {
    QGroupBox* mainF = nullptr;
    QGroupBox* setF = nullptr;
    QGroupBox* appF = nullptr;
    QGroupBox* regF = nullptr;
    QGroupBox* intF = nullptr;
};

PageSet CreatePages(Program& program, QWidget* parent);

}  // namespace korvalen::ui
