#pragma once

#include <QObject>
#include <QPointer>
#include <QWidget>
#include <memory>

#include "forms/Window.h"

class QTabBar;

namespace korvalen::ui {

// A window made with Qt widgets from a form's layout. Each widget's objectName is its control's
// name. It forwards what the user does to the form and holds no decision of its own.
class QtWindow : public QObject, public forms::Window {
    Q_OBJECT
public:
    QtWindow(const forms::FormLayout& layout, forms::EventSink& events);
    ~QtWindow() override;

    forms::Form& form() override;
    void show() override;
    void hide() override;

    QWidget* widget() const { return widget_; }
    // A control's widget by name, nullptr for none.
    template <typename W = QWidget>
    W* find(const char* name) const {
        return widget_->findChild<W*>(QString::fromLatin1(name));
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void build(const forms::FormLayout& layout);
    QWidget* createControl(const forms::ControlLayout& control, QWidget* parent);
    void forward(QWidget* widget, const forms::ControlLayout& control);
    void addTabShortcuts(QTabBar* strip);

    forms::EventSink& events_;
    QPointer<QWidget> widget_;
    std::unique_ptr<forms::Form> form_;
    bool closing_ = false;
};

// Makes the program's windows with Qt Widgets.
class QtToolkit : public forms::Toolkit {
public:
    std::unique_ptr<forms::Window> createWindow(const forms::FormLayout& layout, forms::EventSink& events) override;
};

}  // namespace korvalen::ui
