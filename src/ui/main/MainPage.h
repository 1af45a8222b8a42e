#pragma once

#include "ui/common/PageFrame.h"
#include <QLabel>

#include "app/Program.h"

namespace korvalen::ui {

// A picture that reports clicks.
class PictureBox : public QLabel {
    Q_OBJECT
public:
    using QLabel::QLabel;

signals:
    void clicked();

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
};

// The Main page: the splash picture, which plays the intro video inside itself when clicked.
class MainPage : public PageFrame {
    Q_OBJECT
public:
    MainPage(Program& program, QWidget* parent);

    void Picture1_Click();

    PictureBox* Picture1 = nullptr;

private:
    Program& program_;
};

}  // namespace korvalen::ui
