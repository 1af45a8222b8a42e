/*
 * Test wrappers that build the program's gate and main forms on a real Qt toolkit and look up
 * their widgets by object name. Each wrapper declares its toolkit before its form, so the toolkit
 * exists when the form is built on it. The widget pointers are declared after the form, so they
 * are looked up in a finished window. QtPage builds a main window and sets its tab strip to a
 * given page.
 */
#pragma once

#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>
#include <QTabBar>
#include <functional>

#include "forms/mForm1.h"
#include "forms/pwMain.h"
#include "ui/qt/QtToolkit.h"

// The forms on the Qt toolkit, with their widgets found by name, as the program makes them.
namespace korvalen::qtforms {

struct QtGate {
    QtGate(Program& program, std::function<void()> showMainWindow)
        : form(program, toolkit, std::move(showMainWindow)) {}
    // Cast to QtWindow, because the form was built on this wrapper's QtToolkit.
    ui::QtWindow& qt() { return static_cast<ui::QtWindow&>(form.window()); }

    bool Form_Load() { return form.Form_Load(); }
    void Command1_Click() { form.Command1_Click(); }
    void show() { window->show(); }
    void close() { window->close(); }
    bool isVisible() const { return window->isVisible(); }

    ui::QtToolkit toolkit;
    forms::pwMain form;
    QWidget* window = qt().widget();
    QLineEdit* Text1 = qt().find<QLineEdit>("Text1");
    QLabel* Label2 = qt().find<QLabel>("Label2");
    QLabel* Label1 = qt().find<QLabel>("Label1");
    QPushButton* Command1 = qt().find<QPushButton>("Command1");
};

struct QtMain {
    // The form's end callback only counts; tests read ended to see how many times the program
    // ended.
    explicit QtMain(Program& program) : form(program, toolkit, [this] { ++ended; }) {}
    ui::QtWindow& qt() { return static_cast<ui::QtWindow&>(form.window()); }
    template <typename W = QWidget>
    W* find(const char* name) {
        return qt().find<W>(name);
    }

    ui::QtToolkit toolkit;
    // Declared before form, so it already holds 0 before the form could call the end callback.
    int ended = 0;
    forms::mForm1 form;
    QWidget* window = qt().widget();
};

// One page of the main window, shown, with its frame's own calls.
struct QtPage {
    // The frame is looked up before the tab is chosen.
    QtPage(Program& program, const char* frameName, int tab) : main(program), frame(main.find<QGroupBox>(frameName)) {
        main.find<QTabBar>("TabStrip1")->setCurrentIndex(tab);
    }
    QString objectName() const { return frame->objectName(); }
    QString title() const { return frame->title(); }
    QRect geometry() const { return frame->geometry(); }
    template <typename W>
    W findChild(const QString& name) const {
        return frame->findChild<W>(name);
    }
    void show() { main.window->show(); }
    // The window keeps its size; the page fits in it.
    void resize(int, int) {}
    void resize(QSize) {}
    QPixmap grab() { return frame->grab(); }

    QtMain main;
    QGroupBox* frame;
};

}  // namespace korvalen::qtforms
