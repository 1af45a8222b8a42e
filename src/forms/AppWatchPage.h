#pragma once

#include "app/Program.h"
#include "forms/ReentryGuard.h"
#include "forms/Window.h"
#include "platform/Desktop.h"

namespace korvalen::forms {

// The application watcher: lists the desktop's titled top-level windows, shows a window's class and
// process id, brings a window to the top or asks it to close.
class AppWatchPage : public EventSink {
public:
    AppWatchPage(Program& program, Window& window);

    void cmdRefresh_Click();
    void lstOpenWindows_Click();
    void cmdActivate_Click();
    void Command4_Click();

    void Click(std::string_view control) override;
    std::vector<std::string_view> controlNames() const override;

private:
    // The window the Activate and Close App buttons act on, or 0.
    platform::HWND targetWindow();
    // Text of the selected list entry; empty when none is selected.
    std::string selectedTitle() const;

    Program& program_;
    TextBox& txtTitle;
    ListBox& lstOpenWindows;
    Label& lblClassName;
    Label& lblCount;
    Label& lblProcessID;
    // A close request yields to the user until the window has handled it.
    ReentryFlag closing_;
    Lifetime lifetime_;
};

}  // namespace korvalen::forms
