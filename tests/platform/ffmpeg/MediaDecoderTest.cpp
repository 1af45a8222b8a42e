#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "platform/ffmpeg/MediaDecoder.h"

using korvalen::platform::ffmpeg::MediaDecoder;
namespace fs = std::filesystem;

namespace {

std::string pictureOf(const MediaDecoder& decoder) {
    const auto frame = decoder.frame();
    return std::string(reinterpret_cast<const char*>(frame.pixels),
                       static_cast<std::size_t>(frame.stride) * static_cast<std::size_t>(frame.height));
}

}  // namespace

// Every start, reached from any place (fresh, behind, ahead), by decoding on, by a jump to a
// keyframe or by opening again, delivers the same pictures as decoding the file from its start.
TEST(MediaDecoder, EveryStartGivesTheSamePicturesAsDecodingFromTheStart) {
    // The tiny clip packs several pictures into one stream packet, so its keyframes cannot be
    // told apart by position and every start opens it again; the intro has a packet per picture.
    const std::pair<fs::path, bool> files[] = {{fs::path(KORVALEN_TEST_DATA) / "video" / "clip25.mpg", false},
                                               {fs::path(KORVALEN_SOURCE_DIR) / "assets" / "test3.mpg", true}};
    for (const auto& [file, jumps] : files) {
        SCOPED_TRACE(file.string());
        MediaDecoder::OpenResult result;
        auto decoder = MediaDecoder::open(file.string(), result);
        ASSERT_TRUE(decoder);
        std::vector<std::string> pictures;
        ASSERT_TRUE(decoder->seekTo(1));
        while (decoder->nextFrame()) pictures.push_back(pictureOf(*decoder));
        ASSERT_EQ(pictures.size(), decoder->frameCount());
        const auto count = static_cast<std::uint32_t>(pictures.size());

        for (std::uint32_t from : {0u, 3u, count - 2}) {
            for (std::uint32_t n = 1; n <= count; ++n) {
                SCOPED_TRACE(std::to_string(from) + " -> " + std::to_string(n));
                if (from > 0) {
                    ASSERT_TRUE(decoder->seekTo(from));
                    ASSERT_TRUE(decoder->nextFrame());
                }
                ASSERT_TRUE(decoder->seekTo(n));
                for (std::uint32_t k = n; k <= std::min(count, n + 2); ++k) {
                    ASSERT_TRUE(decoder->nextFrame());
                    ASSERT_EQ(decoder->frameNumber(), k);
                    ASSERT_TRUE(pictureOf(*decoder) == pictures[k - 1]) << "frame " << k;
                }
            }
        }
        if (jumps) {
            EXPECT_GT(decoder->keyframeJumps(), 0);
        }
    }
}

namespace {

std::string readAll(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::vector<std::string> allPictures(MediaDecoder& decoder) {
    std::vector<std::string> pictures;
    if (!decoder.seekTo(1)) return pictures;
    while (decoder.nextFrame()) pictures.push_back(pictureOf(decoder));
    return pictures;
}

}  // namespace

// A file's bytes in memory decode to the same pictures, count and sound as the file itself, from the
// start and from a frame in the middle.
TEST(MediaDecoder, BytesInMemoryDecodeLikeTheFile) {
    for (const fs::path& file : {fs::path(KORVALEN_TEST_DATA) / "video" / "clip25.mpg",
                                 fs::path(KORVALEN_SOURCE_DIR) / "assets" / "test3.mpg"}) {
        SCOPED_TRACE(file.string());
        MediaDecoder::OpenResult fromFile;
        MediaDecoder::OpenResult fromMemory;
        auto onDisk = MediaDecoder::open(file.string(), fromFile);
        auto inMemory = MediaDecoder::openFromMemory(readAll(file), fromMemory);
        ASSERT_TRUE(onDisk);
        ASSERT_TRUE(inMemory);
        EXPECT_EQ(fromMemory, MediaDecoder::OpenResult::Ok);
        EXPECT_EQ(inMemory->frameCount(), onDisk->frameCount());
        EXPECT_EQ(inMemory->framesPerSecond(), onDisk->framesPerSecond());
        EXPECT_EQ(inMemory->hasAudio(), onDisk->hasAudio());
        const auto pictures = allPictures(*onDisk);
        ASSERT_EQ(pictures.size(), onDisk->frameCount());
        EXPECT_TRUE(allPictures(*inMemory) == pictures);

        const std::uint32_t middle = onDisk->frameCount() / 2 + 1;
        ASSERT_TRUE(inMemory->seekTo(middle));
        ASSERT_TRUE(inMemory->nextFrame());
        EXPECT_EQ(inMemory->frameNumber(), middle);
        EXPECT_TRUE(pictureOf(*inMemory) == pictures[middle - 1]);

        std::size_t samplesOnDisk = 0;
        std::size_t samplesInMemory = 0;
        onDisk->setAudioHandler([&](const std::int16_t*, std::size_t count, double) { samplesOnDisk += count; });
        inMemory->setAudioHandler([&](const std::int16_t*, std::size_t count, double) { samplesInMemory += count; });
        for (MediaDecoder* decoder : {onDisk.get(), inMemory.get()}) {
            decoder->rewindAudio();
            decoder->decodeAudioUntil(1e9);
        }
        EXPECT_GT(samplesOnDisk, 0u);
        EXPECT_EQ(samplesInMemory, samplesOnDisk);
    }
}

// Bytes that hold no video, and a file past a cap on its work, are refused as invalid.
TEST(MediaDecoder, RefusesBytesWithoutVideoAndFilesPastTheirLimits) {
    const std::string clip = readAll(fs::path(KORVALEN_TEST_DATA) / "video" / "clip25.mpg");
    MediaDecoder::OpenResult result;
    ASSERT_TRUE(MediaDecoder::openFromMemory(clip, result));
    const std::uint32_t frames = MediaDecoder::openFromMemory(clip, result)->frameCount();

    struct Case {
        const char* what;
        std::string bytes;
        MediaDecoder::Limits limits;
    };
    const Case cases[] = {
        {"empty", "", {}},
        {"not a media file", std::string(4096, 'x'), {}},
        {"cut short in its header", clip.substr(0, 40), {}},
        {"one frame too many", clip, {0, 0, frames - 1}},
        {"pictures too large", clip, {0, 64, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        result = MediaDecoder::OpenResult::Ok;
        EXPECT_FALSE(MediaDecoder::openFromMemory(c.bytes, result, c.limits));
        EXPECT_EQ(result, MediaDecoder::OpenResult::Invalid);
    }
    EXPECT_TRUE(MediaDecoder::openFromMemory(clip, result, {0, 0, frames}));
}

// A stream whose sound turns from stereo to mono part way (eight frames of 1,152 samples each way)
// keeps the output channels it opened with and delivers the sound of every frame.
TEST(MediaDecoder, SoundThatChangesChannelsMidStreamIsConvertedWhole) {
    MediaDecoder::OpenResult result;
    const fs::path file = fs::path(KORVALEN_TEST_DATA) / "video" / "stereo-then-mono.mpg";
    auto decoder = MediaDecoder::open(file.string(), result);
    ASSERT_TRUE(decoder);
    ASSERT_TRUE(decoder->hasAudio());
    ASSERT_EQ(decoder->channels(), 2);
    std::size_t samples = 0;
    decoder->setAudioHandler([&](const std::int16_t*, std::size_t count, double) { samples += count; });
    decoder->rewindAudio();
    decoder->decodeAudioUntil(1e9);
    EXPECT_EQ(samples, 16u * 1152u * 2u);
}

// A damaged stream whose last frame cannot be decoded again from the keyframe before it: every
// frame its count promises is still delivered, whether the decoder comes fresh or from an earlier frame.
TEST(MediaDecoder, EveryCountedFrameOfADamagedFileCanBeReached) {
    const fs::path file = fs::path(KORVALEN_TEST_DATA) / "video" / "lost-frame-after-keyframe.bin";
    MediaDecoder::OpenResult result;
    auto walker = MediaDecoder::open(file.string(), result);
    ASSERT_TRUE(walker);
    const std::uint32_t count = walker->frameCount();
    ASSERT_EQ(count, 3u);
    for (std::uint32_t n = 1; n <= count; ++n) {
        SCOPED_TRACE(n);
        auto fresh = MediaDecoder::open(file.string(), result);
        ASSERT_TRUE(fresh);
        for (MediaDecoder* decoder : {fresh.get(), walker.get()}) {
            ASSERT_TRUE(decoder->seekTo(n));
            ASSERT_TRUE(decoder->nextFrame());
            EXPECT_EQ(decoder->frameNumber(), n);
        }
    }
}
