#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>

#include "platform/Desktop.h"

namespace korvalen::platform {

// One picture, 8-bit red, green, blue per pixel, rows `stride` bytes apart. Valid only during the
// call that receives it.
struct RgbFrame {
    int width = 0;
    int height = 0;
    int stride = 0;
    const std::uint8_t* pixels = nullptr;
};

// Where a video device shows its pictures: a child of some window, scaled to fit it.
class VideoSurface {
public:
    virtual ~VideoSurface() = default;
    // Shows the frame (and the surface, if it was hidden).
    virtual void showFrame(const RgbFrame& frame) = 0;
    virtual void hide() = 0;
};

// Sound for a video: interleaved signed 16-bit samples, played as they arrive.
class AudioSink {
public:
    virtual ~AudioSink() = default;
    virtual void write(const std::int16_t* samples, std::size_t sampleCount) = 0;
    virtual void pause() = 0;
    virtual void resume() = 0;
    // Drops what has not been played yet.
    virtual void clear() = 0;
};

// What the user interface lends to a video device: surfaces inside its windows, repeating timers
// on its own thread, and an audio output.
class VideoHost {
public:
    virtual ~VideoHost() = default;
    // A hidden surface inside the window with this handle (0: a window of its own); nullptr when no
    // such window exists.
    virtual std::unique_ptr<VideoSurface> createSurface(HWND parent) = 0;
    // Calls `tick` every intervalMs on the user-interface thread until stopped; returns its id.
    virtual int startTimer(int intervalMs, std::function<void()> tick) = 0;
    virtual void stopTimer(int id) = 0;
    // nullptr when the machine has no audio output: the video then plays silently.
    virtual std::unique_ptr<AudioSink> createAudioSink(int sampleRate, int channels) = 0;
};

}  // namespace korvalen::platform
