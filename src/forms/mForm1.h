#pragma once

#include <array>
#include <functional>
#include <memory>

#include "app/Program.h"
#include "forms/AppWatchPage.h"
#include "forms/IntegrityPage.h"
#include "forms/MainPage.h"
#include "forms/RegWatchPage.h"
#include "forms/SettingsPage.h"
#include "forms/Window.h"

namespace korvalen::forms {

// The main window: a tab strip over five page frames, one visible at a time. The pages' controls
// are the window's own; each page handles the events of its controls.
class mForm1 : public EventSink {
public:
    // `endProgram` ends the program at once, even in the middle of a scan or listing that yields.
    mForm1(Program& program, Toolkit& toolkit, std::function<void()> endProgram);

    void TabStrip1_Click();
    void Form_Unload();

    Window& window() { return *window_; }
    MainPage& mainPage() { return mainPage_; }
    SettingsPage& settingsPage() { return settingsPage_; }
    AppWatchPage& appWatchPage() { return appWatchPage_; }
    RegWatchPage& regWatchPage() { return regWatchPage_; }
    IntegrityPage& integrityPage() { return integrityPage_; }
    const IntegrityPage& integrityPage() const { return integrityPage_; }

    void Click(std::string_view control) override;
    bool KeyPress(std::string_view control, int keyAscii) override;
    void KeyUp(std::string_view control) override;
    void Change(std::string_view control) override;
    std::vector<std::string_view> controlNames() const override;
    void Unload() override { Form_Unload(); }

private:
    std::array<EventSink*, 5> pages();
    std::array<const EventSink*, 5> pages() const;

    Program& program_;
    std::function<void()> endProgram_;
    std::unique_ptr<Window> window_;
    MainPage mainPage_;
    SettingsPage settingsPage_;
    AppWatchPage appWatchPage_;
    RegWatchPage regWatchPage_;
    IntegrityPage integrityPage_;
};

}  // namespace korvalen::forms
