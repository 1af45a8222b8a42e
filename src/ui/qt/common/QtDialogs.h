#pragma once

#include <cstdint>
#include <functional>

#include "platform/Dialogs.h"
#include "platform/Runtime.h"

namespace korvalen::ui {

// Message boxes titled "Korvalen", without an icon (on their buttons neither), over the active
// window, and wide enough to show the whole title.
class QtDialogs : public platform::Dialogs {
public:
    platform::MsgBoxAnswer msgBox(const std::string& text, platform::MsgBoxButtons buttons) override;
};

// A yield processes what is pending in the event queue and returns. Long work yields several
// times per file; the queue is looked at no more than once per display frame (16 ms). Every look
// repaints what changed, and at one look a millisecond painting took most of a scan's time.
class QtEventLoop : public platform::EventLoop {
public:
    // Nanoseconds since any fixed moment; the default is the monotonic clock, tests give their own.
    using Clock = std::function<std::int64_t()>;

    QtEventLoop();
    explicit QtEventLoop(Clock clock);
    void doEvents() override;

    static constexpr std::int64_t kFrameNanoseconds = 16'000'000;

private:
    Clock clock_;
    std::int64_t lastLook_;
};

}  // namespace korvalen::ui
