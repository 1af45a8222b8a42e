#pragma once

#include "app/Program.h"
#include "forms/Window.h"

namespace korvalen::forms {

// The Main page: the splash picture, which plays the intro video inside itself when clicked.
class MainPage : public EventSink {
public:
    MainPage(Program& program, Window& window);

    void Picture1_Click();

    void Click(std::string_view control) override;
    std::vector<std::string_view> controlNames() const override;

private:
    Program& program_;
    PictureBox& Picture1;
};

}  // namespace korvalen::forms
