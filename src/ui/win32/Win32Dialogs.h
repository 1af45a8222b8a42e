#pragma once

#include <cstdint>

#include "platform/Dialogs.h"
#include "platform/Runtime.h"

namespace korvalen::ui::win32 {

class Win32Toolkit;

// The system's message box, titled "Korvalen", without an icon, owned by the active window.
class Win32Dialogs : public platform::Dialogs {
public:
    platform::MsgBoxAnswer msgBox(const std::string& text, platform::MsgBoxButtons buttons) override;
    // The windows behind a box show what their controls hold while it waits.
    void drawBeforeAsking(Win32Toolkit& toolkit) { toolkit_ = &toolkit; }

private:
    Win32Toolkit* toolkit_ = nullptr;
};

// A yield handles the windows' waiting messages, at most about sixty times a second: a scan yields
// for every file, and looking for messages between files that take microseconds would cost more
// than the files.
class Win32EventLoop : public platform::EventLoop {
public:
    explicit Win32EventLoop(Win32Toolkit& toolkit) : toolkit_(toolkit) {}
    void doEvents() override;

private:
    Win32Toolkit& toolkit_;
    std::uint64_t lastLook_ = 0;
};

}  // namespace korvalen::ui::win32
