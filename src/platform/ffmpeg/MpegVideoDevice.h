#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/VideoHost.h"
#include "platform/mci/MediaDevice.h"

namespace korvalen::platform::ffmpeg {

class MediaDecoder;

// The "MPEGVideo" device type: plays a video file inside a window given by handle, paced by the
// stream's frame rate on the host's timer, with its sound on the host's audio output.
class MpegVideoDevice : public mci::MediaDevice {
public:
    // Windows path -> host path; nullopt when the path's drive is not mapped.
    using PathMapper = std::function<std::optional<std::string>(const std::string& windowsPath)>;

    MpegVideoDevice(VideoHost& host, PathMapper mapPath);
    ~MpegVideoDevice() override;

    std::uint32_t open(const mci::OpenRequest& request) override;
    std::uint32_t play(std::optional<std::uint32_t> from, std::optional<std::uint32_t> to) override;
    std::uint32_t stop() override;
    std::uint32_t pause() override;
    std::uint32_t resume() override;
    void close() override;
    std::uint32_t setTimeFormat(mci::TimeFormat format) override;
    std::uint32_t status(mci::StatusItem item, std::string& reply) override;

    // Registers this device type under "MPEGVideo".
    static void registerType(mci::DeviceRegistry& registry, VideoHost& host, PathMapper mapPath);

private:
    enum class Mode { NotReady, Stopped, Playing, Paused };

    void tick();
    void finish();
    void feedAudio();
    void stopTimer();
    void onAudio(const std::int16_t* samples, std::size_t count, double seconds);
    std::uint32_t toFrame(std::uint32_t value, bool isEnd) const;
    std::uint32_t fromFrame(std::uint32_t frame) const;

    VideoHost& host_;
    PathMapper mapPath_;
    std::unique_ptr<MediaDecoder> decoder_;
    std::unique_ptr<VideoSurface> surface_;
    std::unique_ptr<AudioSink> audio_;
    Mode mode_ = Mode::NotReady;
    mci::TimeFormat format_ = mci::TimeFormat::Milliseconds;
    std::uint32_t position_ = 1;  // the frame on screen, or the first of the range before it shows
    std::uint32_t last_ = 0;      // the last frame of the range being played
    std::optional<int> timer_;
    double audioFrom_ = 0;  // seconds: the sound of the range being played
    double audioTo_ = 0;
};

}  // namespace korvalen::platform::ffmpeg
