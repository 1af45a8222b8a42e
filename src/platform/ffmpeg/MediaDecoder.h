#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/VideoHost.h"

namespace korvalen::platform::ffmpeg {

// Caps on the work one file may cause; 0 leaves the library's default (or no cap on frames).
struct DecodeLimits {
    std::int64_t probeBytes = 0;  // bytes read to find the format and the streams
    std::int64_t maxPixels = 0;   // pixels of one picture; a larger picture fails to decode
    std::uint32_t maxFrames = 0;  // a file with more frames fails to open
};

// Decodes the first video stream of a file frame by frame in display order, converting each frame
// to RGB, and the first audio stream alongside it to interleaved 16-bit samples. Frames are
// numbered from 1 in display order; the count is exact because opening decodes the file once.
class MediaDecoder {
public:
    enum class OpenResult { Ok, NotFound, Invalid };
    using Limits = DecodeLimits;
    // Samples (interleaved), their count, and the time of the first one in seconds from the start.
    using AudioHandler = std::function<void(const std::int16_t* samples, std::size_t count, double seconds)>;

    static std::unique_ptr<MediaDecoder> open(const std::string& hostPath, OpenResult& result,
                                              const Limits& limits = {});
    // The same over a file's bytes held in memory; the decoder keeps its own copy.
    static std::unique_ptr<MediaDecoder> openFromMemory(std::string bytes, OpenResult& result,
                                                        const Limits& limits = {});
    ~MediaDecoder();
    MediaDecoder(const MediaDecoder&) = delete;
    MediaDecoder& operator=(const MediaDecoder&) = delete;

    std::uint32_t frameCount() const { return frameCount_; }
    double framesPerSecond() const { return fps_; }
    bool hasAudio() const;
    int sampleRate() const;
    int channels() const;

    // Makes `number` the next frame that nextFrame() delivers; decodes forward from where it is or
    // from the start. False when the file can no longer be read.
    bool seekTo(std::uint32_t number);
    // Decodes the next frame; false at the end or when the file fails.
    bool nextFrame();
    // Sound is read by its own reader of the same file, because a program stream may hold all of
    // a short clip's pictures before its first sound. Restarts the sound at the beginning.
    void rewindAudio();
    // Hands decoded sound to the handler until it reaches `seconds` or the end of the file.
    void decodeAudioUntil(double seconds);
    // The frame last delivered by nextFrame() and its number.
    RgbFrame frame() const;
    std::uint32_t frameNumber() const { return delivered_; }

    void setAudioHandler(AudioHandler handler) { audio_ = std::move(handler); }

    // How often a start was reached by opening the file again, or by a jump to a keyframe.
    int restarts() const { return restarts_; }
    int keyframeJumps() const { return keyframeJumps_; }

    struct Session;
    // Where sessions read from: a host file, or bytes in memory when `inMemory`.
    struct Source {
        std::string path;
        std::string bytes;
        bool inMemory = false;
        Limits limits;
    };

private:
    // An intra-coded frame met while counting: where a range can start decoding.
    struct Keyframe {
        std::uint32_t number;
        std::int64_t position;  // byte position of its packet
        std::int64_t timestamp;
    };

    MediaDecoder() = default;
    static std::unique_ptr<MediaDecoder> openSource(Source source, OpenResult& result);
    bool restart();
    bool receive();
    bool decodeNext(bool convert);
    // decodeNext, falling back to decoding from the start when a jump lost frames the count promised.
    bool decodeCounted(bool convert);
    bool jumpTo(const Keyframe& keyframe);

    Source source_;
    std::unique_ptr<Session> session_;
    std::unique_ptr<Session> audioSession_;
    std::uint32_t frameCount_ = 0;
    std::uint32_t delivered_ = 0;  // number of the frame last decoded; 0 before the first
    bool held_ = false;            // the session's frame is decoded but not yet delivered
    bool jumped_ = false;          // the session reached its place by a jump to a keyframe
    bool counting_ = false;
    std::vector<Keyframe> keyframes_;
    int restarts_ = 0;
    int keyframeJumps_ = 0;
    double fps_ = 25.0;
    AudioHandler audio_;
    std::vector<std::uint8_t> rgb_;
    int width_ = 0;
    int height_ = 0;
};

}  // namespace korvalen::platform::ffmpeg
