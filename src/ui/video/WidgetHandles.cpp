/*
 * Numbers widgets with handles: the first request stores a new one on the widget as a property and
 * in a table, later ones read the property, and the entry is erased when the widget is destroyed.
 */
#include "ui/video/WidgetHandles.h"

#include <QPointer>
#include <map>

namespace korvalen::ui {
namespace {

struct Table {
    std::map<platform::HWND, QPointer<QWidget>> widgets;
    platform::HWND next = 0x00010000;  // away from 0, which means "no window"
};

Table& table() {
    static Table t;
    return t;
}

constexpr const char* kProperty = "korvalenWindowHandle";

}  // namespace

platform::HWND WidgetHandles::handleOf(QWidget* widget) {
    if (!widget) return 0;
    const QVariant known = widget->property(kProperty);
    if (known.isValid()) return known.value<platform::HWND>();
    Table& t = table();
    // Handles only grow, so a destroyed widget's handle is not handed to a later widget.
    const platform::HWND handle = t.next++;
    t.widgets[handle] = widget;
    widget->setProperty(kProperty, QVariant::fromValue(handle));
    QObject::connect(widget, &QObject::destroyed, [handle] { table().widgets.erase(handle); });
    return handle;
}

QWidget* WidgetHandles::widget(platform::HWND handle) {
    Table& t = table();
    auto it = t.widgets.find(handle);
    return it == t.widgets.end() ? nullptr : it->second.data();
}

}  // namespace korvalen::ui
