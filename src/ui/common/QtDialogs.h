#pragma once

#include "platform/Dialogs.h"
#include "platform/Runtime.h"

namespace korvalen::ui {

// Message boxes titled "Korvalen", without an icon, over the active window.
class QtDialogs : public platform::Dialogs {
public:
    platform::MsgBoxAnswer msgBox(const std::string& text, platform::MsgBoxButtons buttons) override;
};

// A yield processes what is pending in the event queue and returns.
class QtEventLoop : public platform::EventLoop {
public:
    void doEvents() override;
};

}  // namespace korvalen::ui
