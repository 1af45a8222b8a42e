#pragma once

#include <cmath>
#include <map>
#include <memory>
#include <set>
#include <vector>

#include "platform/VideoHost.h"

namespace korvalen::testing {

// A host whose timers fire only when the test says so, whose surfaces record which frames they
// were shown, and whose audio output counts samples (or is missing).
class FakeVideoHost : public platform::VideoHost {
public:
    struct SurfaceLog {
        std::vector<int> frames;  // frame numbers read back from the picture
        int width = 0, height = 0;
        bool visible = false;
        bool destroyed = false;
    };
    struct AudioLog {
        std::size_t samples = 0;
        int rate = 0, channels = 0;
        bool paused = false;
        int clears = 0;
    };

    std::set<platform::HWND> windows{0, 100};
    bool hasAudioDevice = true;
    std::vector<std::shared_ptr<SurfaceLog>> surfaces;
    std::shared_ptr<AudioLog> audio;
    std::map<int, std::function<void()>> timers;
    std::map<int, int> intervals;

    // The test clips encode frame n as a flat grey of luma 40 + 6 (n - 1).
    static int frameNumberOf(const platform::RgbFrame& frame) {
        const std::uint8_t* p = frame.pixels + static_cast<std::ptrdiff_t>(frame.height / 2) * frame.stride +
                                static_cast<std::ptrdiff_t>(frame.width / 2) * 3;
        const double luma = p[1] * 219.0 / 255.0 + 16.0;
        return static_cast<int>(std::lround((luma - 40.0) / 6.0)) + 1;
    }

    std::unique_ptr<platform::VideoSurface> createSurface(platform::HWND parent) override {
        if (!windows.contains(parent)) return nullptr;
        auto log = std::make_shared<SurfaceLog>();
        surfaces.push_back(log);
        struct Surface : platform::VideoSurface {
            std::shared_ptr<SurfaceLog> log;
            explicit Surface(std::shared_ptr<SurfaceLog> l) : log(std::move(l)) {}
            ~Surface() override { log->destroyed = true; }
            void showFrame(const platform::RgbFrame& f) override {
                log->frames.push_back(frameNumberOf(f));
                log->width = f.width;
                log->height = f.height;
                log->visible = true;
            }
            void hide() override { log->visible = false; }
        };
        return std::make_unique<Surface>(log);
    }
    int startTimer(int intervalMs, std::function<void()> tick) override {
        timers[++lastTimer_] = std::move(tick);
        intervals[lastTimer_] = intervalMs;
        return lastTimer_;
    }
    void stopTimer(int id) override { timers.erase(id); }
    std::unique_ptr<platform::AudioSink> createAudioSink(int rate, int channels) override {
        if (!hasAudioDevice) return nullptr;
        audio = std::make_shared<AudioLog>();
        audio->rate = rate;
        audio->channels = channels;
        struct Sink : platform::AudioSink {
            std::shared_ptr<AudioLog> log;
            explicit Sink(std::shared_ptr<AudioLog> l) : log(std::move(l)) {}
            void write(const std::int16_t*, std::size_t n) override { log->samples += n; }
            void pause() override { log->paused = true; }
            void resume() override { log->paused = false; }
            void clear() override {
                log->samples = 0;
                ++log->clears;
            }
        };
        return std::make_unique<Sink>(audio);
    }

    // Fires every running timer once; returns how many ran.
    int tick() {
        std::vector<std::function<void()>> due;
        for (auto& [id, f] : timers) due.push_back(f);
        for (auto& f : due) f();
        return static_cast<int>(due.size());
    }
    // Ticks until no timer runs (at most `limit` times); returns the ticks.
    int runOut(int limit = 10000) {
        int n = 0;
        while (!timers.empty() && n < limit) {
            tick();
            ++n;
        }
        return n;
    }

private:
    int lastTimer_ = 0;
};

}  // namespace korvalen::testing
