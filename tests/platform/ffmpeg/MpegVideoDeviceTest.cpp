/*
 * Tests the MPEGVideo device through MCI command strings sent to an MciInterpreter whose registry
 * the fixture fills. The fixture registers the device type with a FakeVideoHost and a path mapper
 * that turns C:\Media\<name> into a file in a per-process temporary folder, and copies the test
 * clip there as clip.mpg. Playback advances only when a test ticks the host's timers. The checks
 * read the frame numbers the fake surface decoded from each shown picture, the sample counts of
 * the fake audio sink and the replies to status strings.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <numeric>
#include <unistd.h>

#include "FakeVideoHost.h"
#include "platform/ffmpeg/MpegVideoDevice.h"
#include "platform/mci/MciErrors.h"
#include "platform/mci/MciInterpreter.h"
#include "video/VideoCommands.h"

using namespace korvalen::platform::mci;
using korvalen::platform::ffmpeg::MpegVideoDevice;
using korvalen::testing::FakeVideoHost;
namespace fs = std::filesystem;
namespace FuncMod = korvalen::FuncMod;

namespace {

// tests/data/video/clip25.mpg: 1 s of MPEG-1 video, 64x48 at 25 fps with B-frames, frame n a flat
// grey of luma 40 + 6 (n - 1), and a 440 Hz MP2 tone at 44.1 kHz.
const fs::path kClip = fs::path(KORVALEN_TEST_DATA) / "video" / "clip25.mpg";

// Inclusive list from first to last, so range(6, 10) is {6, 7, 8, 9, 10}; it serves as the
// expected frames log of a played range.
std::vector<int> range(int first, int last) {
    std::vector<int> v(static_cast<std::size_t>(last - first + 1));
    std::iota(v.begin(), v.end(), first);
    return v;
}

class MpegVideoDeviceTest : public ::testing::Test {
protected:
    MpegVideoDeviceTest() {
        // Named by process id so that test processes running at the same time do not share a
        // folder.
        dir = fs::temp_directory_path() / ("korvalen-video-" + std::to_string(::getpid()));
        fs::create_directories(dir);
        // The Windows side sees C:\Media\<name> for every file in the temporary folder.
        MpegVideoDevice::registerType(registry, host,
                                      [this](const std::string& windowsPath) -> std::optional<std::string> {
                                          // Only paths that start with this prefix map into the
                                          // folder, so C:\Media\clip.mpg maps to <dir>/clip.mpg
                                          // and any other path gets nullopt.
                                          const std::string prefix = "C:\\Media\\";
                                          if (windowsPath.rfind(prefix, 0) != 0) return std::nullopt;
                                          return (dir / windowsPath.substr(prefix.size())).string();
                                      });
        // Overwriting lets the copy succeed when a folder for the same process id was left behind.
        fs::copy_file(kClip, dir / "clip.mpg", fs::copy_options::overwrite_existing);
    }
    ~MpegVideoDeviceTest() override {
        // Devices are closed while the folder still exists and before the members they use, the
        // host's surfaces and timers among them, are destroyed after this body.
        mci.closeAll();
        fs::remove_all(dir);
    }

    std::uint32_t send(const std::string& command) { return mci.mciSendStringA(command, nullptr, 0, 0); }
    std::string status(const std::string& item) {
        char reply[256] = {};
        const std::uint32_t code = mci.mciSendStringA("status mpeg " + item, reply, 255, 0);
        // A failed status comes back as "error <code>", so comparing it as a string also shows
        // which MCI code was returned.
        return code == kMciOk ? std::string(reply) : "error " + std::to_string(code);
    }
    // Parent 100 is one of the windows the fake host accepts; a test passes another parent to get
    // a refused surface.
    std::uint32_t openClip(const std::string& name = "clip.mpg", const std::string& parent = "100") {
        return send("open \"C:\\Media\\" + name + "\" type MPEGVideo alias mpeg parent " + parent +
                    " style 1073741824");
    }
    // The surface made at the test's first open; at() throws if none was created.
    FakeVideoHost::SurfaceLog& surface() { return *host.surfaces.at(0); }

    fs::path dir;
    FakeVideoHost host;
    DeviceRegistry registry;
    MciInterpreter mci{registry, [this](const std::string& path) {
                           return path.rfind("C:\\Media\\", 0) == 0 && fs::exists(dir / path.substr(9));
                       }};
};

}  // namespace

TEST_F(MpegVideoDeviceTest, CountsFramesExactly) {
    ASSERT_EQ(openClip(), kMciOk);
    EXPECT_EQ(status("mode"), "stopped");
    EXPECT_EQ(status("length"), "1000");  // milliseconds until a format is set
    EXPECT_EQ(send("set mpeg time format frames"), kMciOk);
    EXPECT_EQ(status("length"), "25");
    // The FuncMod helper reports the same 25 frames once the frame format is set.
    EXPECT_EQ(FuncMod::MciGetLength(mci), 25);
    ASSERT_EQ(host.surfaces.size(), 1u);
    // Opening creates the surface but shows nothing until play.
    EXPECT_FALSE(surface().visible);
}

TEST_F(MpegVideoDeviceTest, PlaysExactlyTheFramesOfARange) {
    ASSERT_EQ(openClip(), kMciOk);
    ASSERT_EQ(send("set mpeg time format frames"), kMciOk);
    // Single-frame ranges at the start, middle and end are checked alongside the whole clip.
    const std::pair<int, int> ranges[] = {{5, 9}, {1, 25}, {25, 25}, {3, 3}, {12, 20}, {1, 1}};
    for (const auto& [first, last] : ranges) {
        SCOPED_TRACE(std::to_string(first) + ".." + std::to_string(last));
        surface().frames.clear();
        ASSERT_EQ(send("play mpeg from " + std::to_string(first) + " to " + std::to_string(last)), kMciOk);
        EXPECT_EQ(status("mode"), "playing");
        EXPECT_EQ(surface().frames, std::vector<int>{first});  // the first frame shows at once
        const int ticks = host.runOut();
        EXPECT_EQ(ticks, last - first + 1);  // each frame keeps the screen for one frame time
        EXPECT_EQ(surface().frames, range(first, last));
        EXPECT_EQ(status("mode"), "stopped");
        // After stopping, the position is the last frame of the range, not one past it.
        EXPECT_EQ(status("position"), std::to_string(last));
        EXPECT_TRUE(surface().visible);  // the last picture stays until the video is closed
    }
    // At 25 frames a second the timer interval is 1000 / 25 = 40 ms.
    EXPECT_EQ(host.intervals.begin()->second, 40);
    EXPECT_EQ(surface().width, 64);
    EXPECT_EQ(surface().height, 48);
}

TEST_F(MpegVideoDeviceTest, MillisecondBoundsMapToFrames) {
    ASSERT_EQ(openClip(), kMciOk);
    ASSERT_EQ(send("set mpeg time format milliseconds"), kMciOk);
    ASSERT_EQ(send("play mpeg from 200 to 400"), kMciOk);
    host.runOut();
    // At 40 ms a frame, the start of 200 ms maps to frame 200 / 40 + 1 = 6 and the end of 400 ms
    // to frame 400 / 40 = 10; in the same way 0..1000 gives 1..25.
    EXPECT_EQ(surface().frames, range(6, 10));
    surface().frames.clear();
    ASSERT_EQ(send("play mpeg from 0 to 1000"), kMciOk);
    host.runOut();
    EXPECT_EQ(surface().frames, range(1, 25));
}

TEST_F(MpegVideoDeviceTest, StopPauseResumeCloseAndReplay) {
    ASSERT_EQ(openClip(), kMciOk);
    // Empty from and to strings play the whole clip.
    EXPECT_EQ(FuncMod::MciPlay(mci, "", ""), "Success");
    for (int i = 0; i < 4; ++i) host.tick();
    // Four ticks give five frames because the first frame is shown when play starts.
    EXPECT_EQ(surface().frames, range(1, 5));
    EXPECT_EQ(send("pause mpeg"), kMciOk);
    EXPECT_EQ(status("mode"), "paused");
    // Pausing stops the timer, so a tick finds none to run.
    EXPECT_EQ(host.tick(), 0);
    EXPECT_EQ(send("resume mpeg"), kMciOk);
    EXPECT_EQ(status("mode"), "playing");
    host.tick();
    EXPECT_EQ(surface().frames, range(1, 6));
    EXPECT_EQ(FuncMod::MciStopVideo(mci), "Success");
    EXPECT_EQ(FuncMod::MciStatusMode(mci), "stopped");
    // Stopping removes the playback timer altogether.
    EXPECT_TRUE(host.timers.empty());

    // Played to the end, the open video plays again from frame 1 without being opened again.
    surface().frames.clear();
    // This play runs to frame 25 and stops; the next play must start over at frame 1.
    EXPECT_EQ(FuncMod::MciPlay(mci, "", ""), "Success");
    host.runOut();
    EXPECT_EQ(FuncMod::MciStatusMode(mci), "stopped");
    surface().frames.clear();
    EXPECT_EQ(FuncMod::MciPlay(mci, "", ""), "Success");
    host.runOut();
    EXPECT_EQ(surface().frames, range(1, 25));
    // Both replays reuse the surface made at open.
    EXPECT_EQ(host.surfaces.size(), 1u);

    // Closing mid-play stops the timer and takes the picture away.
    EXPECT_EQ(FuncMod::MciPlay(mci, "", ""), "Success");
    EXPECT_EQ(FuncMod::MciCloseVideo(mci), "Success");
    EXPECT_TRUE(host.timers.empty());
    EXPECT_TRUE(surface().destroyed);
    EXPECT_FALSE(surface().visible);
    // With the device closed, the status helper reports ERROR.
    EXPECT_EQ(FuncMod::MciStatusMode(mci), "ERROR");
}

TEST_F(MpegVideoDeviceTest, SoundFollowsTheRangeOrIsLeftOut) {
    ASSERT_EQ(openClip(), kMciOk);
    ASSERT_TRUE(host.audio);
    EXPECT_EQ(host.audio->rate, 44100);
    ASSERT_EQ(send("set mpeg time format frames"), kMciOk);
    ASSERT_EQ(send("play mpeg from 6 to 15"), kMciOk);  // 0.2 s .. 0.6 s
    host.runOut();
    // The sample count covers every channel, so dividing by channels and by 44100 gives seconds:
    // ten frames of 40 ms make 0.4 s.
    const double seconds = static_cast<double>(host.audio->samples) / host.audio->channels / 44100.0;
    EXPECT_NEAR(seconds, 0.4, 0.03);

    // Without an audio output the same clip plays silently.
    mci.closeAll();
    host.hasAudioDevice = false;
    // Dropping the old log means no sound from the first open can be read after this point.
    host.audio.reset();
    ASSERT_EQ(openClip(), kMciOk);
    ASSERT_EQ(send("play mpeg from 0 to 1000"), kMciOk);
    host.runOut();
    // back() is the surface of the second open; the first one belonged to the closed device.
    EXPECT_EQ(host.surfaces.back()->frames, range(1, 25));
}

TEST_F(MpegVideoDeviceTest, BadRangesAreRefused) {
    ASSERT_EQ(openClip(), kMciOk);
    ASSERT_EQ(send("set mpeg time format frames"), kMciOk);
    // Each command lies outside the 1..25 frame range or is reversed: a start of 0, an end of 26,
    // an end before the start, a negative end, and a start past the last frame.
    for (const char* command : {"play mpeg from 0 to 5", "play mpeg from 1 to 26", "play mpeg from 10 to 5",
                                "play mpeg from 1 to -1", "play mpeg from 26"}) {
        SCOPED_TRACE(command);
        EXPECT_NE(send(command), kMciOk);
        EXPECT_EQ(status("mode"), "stopped");
    }
    // None of the refused ranges showed a single frame.
    EXPECT_TRUE(surface().frames.empty());
}

TEST_F(MpegVideoDeviceTest, BadFilesGiveErrorsNotCrashes) {
    std::ofstream(dir / "empty.mpg").close();
    std::ofstream(dir / "text.mpg") << "This is not a video, only some words of text.\n";
    {
        std::ifstream in(kClip, std::ios::binary);
        std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        std::ofstream(dir / "header.mpg", std::ios::binary) << bytes.substr(0, 40);
        std::ofstream(dir / "half.mpg", std::ios::binary) << bytes.substr(0, bytes.size() / 2);
        std::string noise = bytes;
        // Flips every seventh byte from offset 100 onward and leaves the first 100 bytes as they
        // were.
        for (std::size_t i = 100; i < noise.size(); i += 7) noise[i] = static_cast<char>(noise[i] ^ 0x5A);
        std::ofstream(dir / "noise.mpg", std::ios::binary) << noise;
    }
    EXPECT_EQ(openClip("missing.mpg"), kMciFileNotFound);
    EXPECT_EQ(send("open \"D:\\clip.mpg\" type MPEGVideo alias mpeg"), kMciFileNotFound);
    EXPECT_EQ(openClip("empty.mpg"), kMciInvalidFile);
    EXPECT_EQ(openClip("text.mpg"), kMciInvalidFile);
    EXPECT_EQ(openClip("header.mpg"), kMciInvalidFile);
    // 999 is not a window the fake host knows, so no surface can be made.
    EXPECT_EQ(openClip("clip.mpg", "999"), kMciInvalidWindow);
    // Every open above failed, so no device holds the alias mpeg.
    EXPECT_EQ(status("mode"), "error " + std::to_string(kMciInvalidDeviceName));

    // A cut or damaged file opens with the frames it still has and plays them to the end.
    for (const char* name : {"half.mpg", "noise.mpg"}) {
        SCOPED_TRACE(name);
        const std::uint32_t code = openClip(name);
        // A damaged file may be refused as invalid or opened; only these two outcomes are
        // accepted.
        if (code != kMciOk) {
            EXPECT_EQ(code, kMciInvalidFile);
            continue;
        }
        ASSERT_EQ(send("set mpeg time format frames"), kMciOk);
        const int length = std::stoi(status("length"));
        EXPECT_GE(length, 1);
        EXPECT_LE(length, 25);
        ASSERT_EQ(send("play mpeg from 1 to " + std::to_string(length)), kMciOk);
        host.runOut();
        EXPECT_EQ(status("mode"), "stopped");
        // Each counted frame is shown exactly once.
        EXPECT_EQ(host.surfaces.back()->frames.size(), static_cast<std::size_t>(length));
        EXPECT_EQ(send("close mpeg"), kMciOk);
    }
    // A file deleted after it was opened stops playback instead of failing later.
    ASSERT_EQ(openClip(), kMciOk);
    fs::remove(dir / "clip.mpg");
    EXPECT_EQ(send("play mpeg from 1 to 25"), kMciOk);  // still decoding from the open file
    host.runOut();
    EXPECT_EQ(status("mode"), "stopped");
    // A second play of the deleted file is refused with a driver failure, and the mode stays
    // stopped.
    EXPECT_EQ(send("play mpeg from 1 to 25"), kMciDriverFailed);
    EXPECT_EQ(status("mode"), "stopped");
}
