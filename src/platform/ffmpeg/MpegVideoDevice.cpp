/*
 * Plays a video file as an MCI device: open maps the path, opens a MediaDecoder, makes a surface,
 * and makes an audio sink only when the file has sound. play turns its range into frame numbers,
 * seeks, and shows the first frame. A host timer at the frame rate then calls tick, which shows
 * one frame per interval until last_. Sound is decoded a quarter second ahead of the picture, and
 * onAudio trims it to audioFrom_..audioTo_.
 */
#include "platform/ffmpeg/MpegVideoDevice.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "platform/ffmpeg/MediaDecoder.h"
#include "platform/mci/MciErrors.h"

namespace korvalen::platform::ffmpeg {

using namespace mci;

MpegVideoDevice::MpegVideoDevice(VideoHost& host, PathMapper mapPath) : host_(host), mapPath_(std::move(mapPath)) {}

MpegVideoDevice::~MpegVideoDevice() { close(); }

void MpegVideoDevice::registerType(DeviceRegistry& registry, VideoHost& host, PathMapper mapPath) {
    // The factory holds host by reference, so the host must outlive the registry's use of it; each
    // device gets its own copy of mapPath.
    registry.add("MPEGVideo",
                 [&host, mapPath = std::move(mapPath)] { return std::make_unique<MpegVideoDevice>(host, mapPath); });
}

std::uint32_t MpegVideoDevice::open(const OpenRequest& request) {
    if (decoder_) return kMciDuplicateAlias;
    // No mapper, or a path whose drive is not mapped, reads as a missing file.
    const std::optional<std::string> hostPath = mapPath_ ? mapPath_(request.path) : std::nullopt;
    if (!hostPath) return kMciFileNotFound;
    MediaDecoder::OpenResult result;
    auto decoder = MediaDecoder::open(*hostPath, result);
    if (!decoder) return result == MediaDecoder::OpenResult::NotFound ? kMciFileNotFound : kMciInvalidFile;
    auto surface = host_.createSurface(request.parent.value_or(0));
    if (!surface) return kMciInvalidWindow;
    // A null sink from the host leaves the file silent, because onAudio and feedAudio both check
    // audio_ first.
    if (decoder->hasAudio()) audio_ = host_.createAudioSink(decoder->sampleRate(), decoder->channels());
    decoder->setAudioHandler(
        [this](const std::int16_t* samples, std::size_t count, double seconds) { onAudio(samples, count, seconds); });
    decoder_ = std::move(decoder);
    surface_ = std::move(surface);
    mode_ = Mode::Stopped;
    position_ = 1;
    return kMciOk;
}

std::uint32_t MpegVideoDevice::toFrame(std::uint32_t value, bool isEnd) const {
    if (format_ == TimeFormat::Frames) return value;
    // Example at 25 fps: a start of 1000 ms is 25.0 frames, so frame 26, the one showing at 1.0 s;
    // an end of 1000 ms is frame 25.
    const double frames = value * decoder_->framesPerSecond() / 1000.0;
    // A start is the frame showing at that moment; an end is the last frame that begins before it.
    if (!isEnd) return static_cast<std::uint32_t>(std::floor(frames + 1e-9)) + 1;
    const auto end = static_cast<std::uint32_t>(std::ceil(frames - 1e-9));
    // An end of 0 ms gives 0 and is lifted to frame 1; an end past the file's length is cut to its
    // last frame.
    return std::clamp<std::uint32_t>(end, 1, decoder_->frameCount());
}

std::uint32_t MpegVideoDevice::fromFrame(std::uint32_t frame) const {
    if (format_ == TimeFormat::Frames) return frame;
    // The time at which a frame number falls: frame 26 at 25 fps is 1040 ms.
    return static_cast<std::uint32_t>(std::lround(frame * 1000.0 / decoder_->framesPerSecond()));
}

std::uint32_t MpegVideoDevice::play(std::optional<std::uint32_t> from, std::optional<std::uint32_t> to) {
    if (!decoder_) return kMciDeviceNotReady;
    const std::uint32_t count = decoder_->frameCount();
    const std::uint32_t last = to ? toFrame(*to, true) : count;
    // In milliseconds the end is already clamped, so this range check matters for frame numbers.
    if (last < 1 || last > count) return kMciOutOfRange;
    // Without a start, play on from where the picture is, or from the start once it is past the end.
    const std::uint32_t first = from ? toFrame(*from, false) : (position_ < last ? position_ : 1);
    // Example: position_ 100 with last 100 starts again at frame 1.
    if (first < 1 || first > last) return kMciOutOfRange;

    stopTimer();
    if (audio_) audio_->clear();
    const double fps = decoder_->framesPerSecond();
    // The sound range in seconds: first 26 and last 50 at 25 fps give 1.0 to 2.0.
    audioFrom_ = (first - 1) / fps;
    audioTo_ = last / fps;
    if (!decoder_->seekTo(first) || !decoder_->nextFrame()) {
        mode_ = Mode::Stopped;
        return kMciDriverFailed;
    }
    position_ = decoder_->frameNumber();
    last_ = last;
    surface_->showFrame(decoder_->frame());
    mode_ = Mode::Playing;
    if (audio_) {
        decoder_->rewindAudio();
        feedAudio();
        audio_->resume();
    }
    // At 25 fps the interval is 40 ms; the floor of 1 ms keeps very high rates from asking for a
    // zero interval.
    const int interval = std::max(1, static_cast<int>(std::lround(1000.0 / fps)));
    timer_ = host_.startTimer(interval, [this] { tick(); });
    return kMciOk;
}

void MpegVideoDevice::tick() {
    if (mode_ != Mode::Playing) return;
    // The last frame has had its time on screen.
    if (position_ >= last_ || !decoder_->nextFrame()) {
        // The last frame stays on screen, and unlike stop the sink is not cleared.
        finish();
        return;
    }
    position_ = decoder_->frameNumber();
    surface_->showFrame(decoder_->frame());
    feedAudio();
}

void MpegVideoDevice::feedAudio() {
    // The sound runs a little ahead of the picture so that the output never starves.
    constexpr double kLeadSeconds = 0.25;
    // position_ / fps is where the frame on screen ends, so frame 26 at 25 fps decodes sound up to
    // 1.29 s, but never past audioTo_.
    if (audio_) decoder_->decodeAudioUntil(std::min(audioTo_, position_ / decoder_->framesPerSecond() + kLeadSeconds));
}

void MpegVideoDevice::finish() {
    stopTimer();
    mode_ = Mode::Stopped;
}

void MpegVideoDevice::onAudio(const std::int16_t* samples, std::size_t count, double seconds) {
    if (!audio_ || mode_ == Mode::NotReady) return;
    const int channels = decoder_->channels();
    const double rate = decoder_->sampleRate();
    std::size_t frames = count / static_cast<std::size_t>(channels);
    // Keep only the sound that belongs to the frames being played.
    std::size_t skip = 0;
    // Example at 44100 Hz: a chunk starting at 0.9 s, with audioFrom_ at 1.0, skips ceil(0.1 ×
    // 44100) = 4410 sample frames.
    if (seconds < audioFrom_) skip = static_cast<std::size_t>(std::ceil((audioFrom_ - seconds) * rate));
    const double endSeconds = seconds + static_cast<double>(frames) / rate;
    if (endSeconds > audioTo_) {
        // A chunk of 4410 frames starting at 0.95 s, with audioTo_ at 1.0, keeps 2205 frames; a
        // chunk lying wholly past the end keeps 0.
        const double keep = std::max(0.0, (audioTo_ - seconds) * rate);
        frames = std::min(frames, static_cast<std::size_t>(keep));
    }
    if (skip >= frames) return;
    audio_->write(samples + skip * static_cast<std::size_t>(channels),
                  (frames - skip) * static_cast<std::size_t>(channels));
}

std::uint32_t MpegVideoDevice::stop() {
    if (!decoder_) return kMciDeviceNotReady;
    stopTimer();
    if (audio_) audio_->clear();
    // position_ is kept, so a later play without a start goes on from this frame.
    mode_ = Mode::Stopped;
    return kMciOk;
}

std::uint32_t MpegVideoDevice::pause() {
    if (!decoder_) return kMciDeviceNotReady;
    if (mode_ == Mode::Playing) {
        stopTimer();
        if (audio_) audio_->pause();
        mode_ = Mode::Paused;
    }
    return kMciOk;
}

std::uint32_t MpegVideoDevice::resume() {
    if (!decoder_) return kMciDeviceNotReady;
    if (mode_ == Mode::Paused) {
        mode_ = Mode::Playing;
        if (audio_) audio_->resume();
        const int interval = std::max(1, static_cast<int>(std::lround(1000.0 / decoder_->framesPerSecond())));
        timer_ = host_.startTimer(interval, [this] { tick(); });
    }
    return kMciOk;
}

void MpegVideoDevice::stopTimer() {
    if (timer_) host_.stopTimer(*timer_);
    timer_.reset();
}

void MpegVideoDevice::close() {
    // The timer stops before the decoder is freed, since tick uses the decoder, and the sink goes
    // before the decoder whose handler writes to it.
    stopTimer();
    if (surface_) surface_->hide();
    audio_.reset();
    surface_.reset();
    decoder_.reset();
    mode_ = Mode::NotReady;
}

std::uint32_t MpegVideoDevice::setTimeFormat(TimeFormat format) {
    format_ = format;
    return kMciOk;
}

std::uint32_t MpegVideoDevice::status(StatusItem item, std::string& reply) {
    switch (item) {
        case StatusItem::Mode:
            reply = mode_ == Mode::Playing   ? "playing"
                    : mode_ == Mode::Paused  ? "paused"
                    : mode_ == Mode::Stopped ? "stopped"
                                             : "not ready";
            return kMciOk;
        case StatusItem::Length:
            if (!decoder_) return kMciDeviceNotReady;
            reply = std::to_string(fromFrame(decoder_->frameCount()));
            return kMciOk;
        case StatusItem::Position:
            if (!decoder_) return kMciDeviceNotReady;
            // In milliseconds this is the start of the frame on screen (frame 26 at 25 fps reports
            // 1000), while Length reports where the last frame ends.
            reply = std::to_string(format_ == TimeFormat::Frames ? position_ : fromFrame(position_ - 1));
            return kMciOk;
    }
    return kMciUnrecognizedKeyword;
}

}  // namespace korvalen::platform::ffmpeg
