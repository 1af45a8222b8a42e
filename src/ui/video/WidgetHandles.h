#pragma once

#include <QWidget>

#include "platform/Desktop.h"

namespace korvalen::ui {

// Window handles for widgets that the program's Windows-shaped calls refer to (a picture box that
// a video plays in). A handle is given on first request and forgotten when the widget goes.
class WidgetHandles {
public:
    static platform::HWND handleOf(QWidget* widget);
    // nullptr for an unknown handle or a widget that no longer exists.
    static QWidget* widget(platform::HWND handle);
};

}  // namespace korvalen::ui
