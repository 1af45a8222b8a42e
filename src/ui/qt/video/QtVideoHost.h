#pragma once

#include <QPointer>
#include <QTimer>
#include <map>

#include "platform/VideoHost.h"

namespace korvalen::ui {

// The video device's host on Qt: surfaces are child widgets over the window with the given handle
// (the toolkit's own native handle of the control), timers are precise QTimers on the user-interface thread, sound goes
// to the default audio output through QAudioSink.
class QtVideoHost : public platform::VideoHost {
public:
    QtVideoHost();
    ~QtVideoHost() override;

    std::unique_ptr<platform::VideoSurface> createSurface(platform::HWND parent) override;
    int startTimer(int intervalMs, std::function<void()> tick) override;
    void stopTimer(int id) override;
    std::unique_ptr<platform::AudioSink> createAudioSink(int sampleRate, int channels) override;

private:
    std::map<int, QPointer<QTimer>> timers_;
    int lastTimer_ = 0;
};

}  // namespace korvalen::ui
