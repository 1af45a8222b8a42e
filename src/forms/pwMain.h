#pragma once

#include <functional>
#include <memory>

#include "app/GateView.h"
#include "app/Program.h"
#include "forms/ReentryGuard.h"
#include "forms/Window.h"

namespace korvalen::forms {

// The password gate: one asterisk per typed character, the check on Enter or the Enter button.
class pwMain : public EventSink, public GateView {
public:
    // `showMainWindow` creates the main window on first use and shows it.
    pwMain(Program& program, Toolkit& toolkit, std::function<void()> showMainWindow);

    // The load handler; false when the data files cannot be set up (the user has been told).
    bool Form_Load();
    void Form_Unload();

    void Text1_KeyPress(int keyAscii);
    void Text1_KeyUp();
    void Text1_Change();
    void Command1_Click();

    Window& window() { return *window_; }

    void Click(std::string_view control) override;
    bool KeyPress(std::string_view control, int keyAscii) override;
    void KeyUp(std::string_view control) override;
    void Change(std::string_view control) override;
    std::vector<std::string_view> controlNames() const override;
    void Unload() override { Form_Unload(); }

    void setCaption(const std::string& caption) override;
    void setEnterEnabled(bool enabled) override;

private:
    enum class Check { Done, AlreadyRunning, Failed };
    Check runCheck();

    Program& program_;
    std::function<void()> showMainWindow_;
    std::unique_ptr<Window> window_;
    TextBox& Text1;
    Label& Label2;
    CommandButton& Command1;
    ReentryFlag checking_;
};

}  // namespace korvalen::forms
