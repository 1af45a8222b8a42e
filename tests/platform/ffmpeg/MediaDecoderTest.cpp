#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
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
