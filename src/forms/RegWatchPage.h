#pragma once

#include "app/Program.h"
#include "forms/ReentryGuard.h"
#include "forms/Window.h"

namespace korvalen::forms {

// The registry watcher: lists the values of the auto-start keys of the local machine and the
// current user, each with its data, when Refresh is pressed.
class RegWatchPage : public EventSink {
public:
    RegWatchPage(Program& program, Window& window);

    void Command1_Click();
    void List2_Click();

    void Click(std::string_view control) override;
    std::vector<std::string_view> controlNames() const override;

private:
    Program& program_;
    ListBox& List2;
    TextBox& Text4;
    // A Refresh pressed during one of a listing's yields is ignored.
    ReentryFlag listing_;
    Lifetime lifetime_;
};

}  // namespace korvalen::forms
