#pragma once

#include <optional>
#include <string>

#include "app/Program.h"
#include "forms/ReentryGuard.h"
#include "forms/Window.h"

namespace korvalen::forms {

// The Settings page: the current password once, the new one twice.
class SettingsPage : public EventSink {
public:
    SettingsPage(Program& program, Window& window);

    void Command2_Click();

    void Click(std::string_view control) override;
    std::vector<std::string_view> controlNames() const override;
    // Enter saves from any of the three boxes.
    bool KeyPress(std::string_view control, int keyAscii) override;

private:
    void save();
    // How the message names the first character of a new password that cannot be stored; nullopt
    // when every character can be.
    std::optional<std::string> unstorableCharacter(const std::string& password) const;
    static void clear(std::initializer_list<TextBox*> boxes);

    Program& program_;
    TextBox& Text1;
    TextBox& Text2;
    TextBox& Text3;
    ReentryFlag saving_;
};

}  // namespace korvalen::forms
