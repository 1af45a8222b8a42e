// Opens arbitrary bytes as a media file from memory, the way the video device opens the intro: the
// frames are counted, then a frame in the middle and the last one are decoded to RGB and the sound
// before them is decoded, as a play of a range does. Caps keep one input's work small.
#include <cstddef>
#include <cstdint>
#include <string>

extern "C" {
#include <libavutil/log.h>
}

#include "platform/ffmpeg/MediaDecoder.h"

using korvalen::platform::ffmpeg::MediaDecoder;

namespace {

void silent(void*, int, const char*, va_list) {}

// Reads go here so that the compiler keeps them.
volatile unsigned sink;

constexpr MediaDecoder::Limits kLimits{std::int64_t{64} * 1024, std::int64_t{320} * 240, 200};

// Reads every byte of the picture, so that the sanitizer sees a buffer shorter than it claims.
void touch(const korvalen::platform::RgbFrame& frame) {
    if (frame.width <= 0 || frame.height <= 0) return;
    if (!frame.pixels || frame.stride != frame.width * 3) __builtin_trap();
    unsigned sum = 0;
    for (std::size_t i = 0; i < static_cast<std::size_t>(frame.stride) * static_cast<std::size_t>(frame.height); ++i)
        sum += frame.pixels[i];
    sink = sum;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    av_log_set_callback(silent);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    MediaDecoder::OpenResult result = MediaDecoder::OpenResult::Ok;
    auto decoder =
        MediaDecoder::openFromMemory(std::string(reinterpret_cast<const char*>(data), size), result, kLimits);
    if (!decoder) {
        if (result != MediaDecoder::OpenResult::Invalid) __builtin_trap();
        return 0;
    }
    const std::uint32_t count = decoder->frameCount();
    if (result != MediaDecoder::OpenResult::Ok || count == 0 || count > kLimits.maxFrames) __builtin_trap();
    if (decoder->framesPerSecond() < 1 || decoder->framesPerSecond() > 240) __builtin_trap();

    const int channels = decoder->channels();
    if (decoder->hasAudio() && (channels < 1 || channels > 2 || decoder->sampleRate() <= 0)) __builtin_trap();
    decoder->setAudioHandler([channels](const std::int16_t* samples, std::size_t n, double) {
        if (channels == 0 || n == 0 || n % static_cast<std::size_t>(channels) != 0) __builtin_trap();
        sink = static_cast<unsigned>(samples[0] + samples[n - 1]);
    });

    // Every frame the count promised can be reached and decoded.
    for (const std::uint32_t number : {count / 2 + 1, count}) {
        if (!decoder->seekTo(number) || !decoder->nextFrame() || decoder->frameNumber() != number) __builtin_trap();
        touch(decoder->frame());
    }
    decoder->rewindAudio();
    decoder->decodeAudioUntil(count / decoder->framesPerSecond());
    return 0;
}
