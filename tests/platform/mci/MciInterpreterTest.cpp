/*
 * Tests MciInterpreter, which parses command strings sent through mciSendStringA, finds device
 * types in a DeviceRegistry, checks that files exist through a FakeFileSystem and forwards open,
 * play, stop, set, status and close to a MediaDevice. FakeDevice writes each call into a DeviceLog
 * the fixture owns, so a test can still see what happened after the interpreter has taken the
 * device. The log's alive count rises and falls with the devices' lives, which proves that failed
 * opens and closes destroy them. The last test drives the FuncMod playback procedures over the
 * same interpreter.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "fakes/FakeFileSystem.h"
#include "platform/mci/MciErrors.h"
#include "platform/mci/MciInterpreter.h"
#include "video/VideoCommands.h"

using namespace korvalen::platform::mci;
namespace platform = korvalen::platform;

namespace {

// What the fake device saw, shared with the test after the interpreter owns the device.
struct DeviceLog {
    // Device calls in order; pause, resume and status are not recorded.
    std::vector<std::string> calls;
    // Every request that reached the device, including those it refused.
    std::vector<OpenRequest> opened;
    // Raised by each FakeDevice constructor and lowered by its destructor, so it counts the
    // devices still alive.
    int alive = 0;
    // What a status query for Length returns; tests may replace it.
    std::string lengthReply = "100";
};

class FakeDevice : public MediaDevice {
public:
    explicit FakeDevice(DeviceLog& log) : log_(log) { ++log_.alive; }
    ~FakeDevice() override { --log_.alive; }

    std::uint32_t open(const OpenRequest& request) override {
        log_.opened.push_back(request);
        log_.calls.emplace_back("open");
        // Any path containing "broken" is refused here, after the interpreter's own existence
        // check has passed.
        if (request.path.find("broken") != std::string::npos) return kMciInvalidFile;
        return kMciOk;
    }
    std::uint32_t play(std::optional<std::uint32_t> from, std::optional<std::uint32_t> to) override {
        log_.calls.emplace_back("play " + (from ? std::to_string(*from) : "-") + " " +
                                (to ? std::to_string(*to) : "-"));
        // Any position above 100 is refused, and the mode then stays as it was.
        if ((from && *from > 100) || (to && *to > 100)) return kMciOutOfRange;
        mode_ = "playing";
        return kMciOk;
    }
    std::uint32_t stop() override {
        log_.calls.emplace_back("stop");
        mode_ = "stopped";
        return kMciOk;
    }
    std::uint32_t pause() override {
        mode_ = "paused";
        return kMciOk;
    }
    std::uint32_t resume() override {
        mode_ = "playing";
        return kMciOk;
    }
    void close() override { log_.calls.emplace_back("close"); }
    std::uint32_t setTimeFormat(TimeFormat format) override {
        log_.calls.emplace_back(format == TimeFormat::Frames ? "frames" : "ms");
        return kMciOk;
    }
    std::uint32_t status(StatusItem item, std::string& reply) override {
        // Mode reports the current state, Length the log's reply, and any other item "1".
        reply = item == StatusItem::Mode ? mode_ : item == StatusItem::Length ? log_.lengthReply : "1";
        return kMciOk;
    }

private:
    // The log must outlive the device; the fixture declares log before mci, so mci and its devices
    // are destroyed first.
    DeviceLog& log_;
    std::string mode_ = "stopped";
};

class MciInterpreterTest : public ::testing::Test {
protected:
    MciInterpreterTest() {
        // Each open of this type makes a new FakeDevice bound to the fixture's log.
        registry.add("FakeVideo", [this] { return std::make_unique<FakeDevice>(log); });
        // A folder named after open's keywords, for the quoting tests.
        files.addFolder("C:\\Media Files\\type alias parent");
        files.addFile("C:\\Media Files\\type alias parent\\intro clip.mpg", "x");
        files.addFile("C:\\clip.mpg", "x");
        files.addFile("C:\\broken.mpg", "x");
    }

    // With no reply buffer and a zero length, any reply the command makes has nowhere to go.
    std::uint32_t send(const std::string& command) { return mci.mciSendStringA(command, nullptr, 0, 0); }
    std::uint32_t query(const std::string& command, std::string& reply, std::uint32_t length = 255) {
        // The 'Z' filling makes bytes the interpreter did not write show up in the reply.
        std::vector<char> buffer(length + 1, 'Z');
        const std::uint32_t code = mci.mciSendStringA(command, buffer.data(), length, 0);
        reply = std::string(buffer.data());
        return code;
    }

    DeviceLog log;
    DeviceRegistry registry;
    korvalen::fakes::FakeFileSystem files;
    // existsIn(files) supplies the check for whether an open's file exists.
    MciInterpreter mci{registry, MciInterpreter::existsIn(files)};
};

}  // namespace

TEST_F(MciInterpreterTest, OpenPlayStatusStopClose) {
    std::string reply;
    // Parent and style are decimal numbers carried into the OpenRequest.
    ASSERT_EQ(send("open C:\\clip.mpg type FakeVideo alias mpeg parent 4660 style 1073741824"), kMciOk);
    ASSERT_EQ(log.opened.size(), 1u);
    EXPECT_EQ(log.opened[0].path, "C:\\clip.mpg");
    EXPECT_EQ(log.opened[0].parent, platform::HWND{4660});
    EXPECT_EQ(log.opened[0].style, 1073741824u);

    EXPECT_EQ(query("status mpeg mode", reply), kMciOk);
    EXPECT_EQ(reply, "stopped");
    // Keywords and the alias match in any letter case.
    EXPECT_EQ(send("SET MPEG TIME FORMAT FRAMES"), kMciOk);
    EXPECT_EQ(query("Status Mpeg Length", reply), kMciOk);
    EXPECT_EQ(reply, "100");
    EXPECT_EQ(send("play mpeg from 1 to 100"), kMciOk);
    EXPECT_EQ(query("status mpeg mode", reply), kMciOk);
    EXPECT_EQ(reply, "playing");
    EXPECT_EQ(send("Stop mpeg"), kMciOk);
    EXPECT_EQ(send("Close mpeg"), kMciOk);
    EXPECT_EQ(log.alive, 0);
    // Status queries never reach the log, so it holds only the calls that change the device.
    EXPECT_EQ(log.calls, (std::vector<std::string>{"open", "frames", "play 1 100", "stop", "close"}));
    // The alias is free again.
    EXPECT_EQ(query("status mpeg mode", reply), kMciInvalidDeviceName);
    // The device type also matches in any letter case.
    EXPECT_EQ(send("open C:\\clip.mpg type fakevideo alias mpeg"), kMciOk);
}

TEST_F(MciInterpreterTest, ErrorsOfCommandsAndDevices) {
    ASSERT_EQ(send("open C:\\clip.mpg type FakeVideo alias mpeg"), kMciOk);
    struct Case {
        std::string command;
        std::uint32_t code;
    };
    const Case cases[] = {
        {"", kMciMissingCommandString},
        {"   ", kMciMissingCommandString},
        {"rewind mpeg", kMciUnrecognizedCommand},
        {"status", kMciInvalidDeviceName},
        {"status other mode", kMciInvalidDeviceName},
        {"stop other", kMciInvalidDeviceName},
        {"status mpeg", kMciMissingParameter},
        {"status mpeg colour", kMciUnrecognizedKeyword},
        {"status mpeg mode now", kMciUnrecognizedKeyword},
        {"play mpeg from", kMciMissingParameter},
        {"play mpeg from x", kMciBadInteger},
        {"play mpeg from 1 to -1", kMciOutOfRange},
        {"play mpeg from 1 to 99999999999999", kMciBadInteger},
        {"play mpeg at 3", kMciUnrecognizedKeyword},
        {"play mpeg from 1 to 101", kMciOutOfRange},
        {"stop mpeg now", kMciUnrecognizedKeyword},
        {"set mpeg time format bars", kMciBadTimeFormat},
        {"set mpeg speed 2", kMciUnrecognizedKeyword},
        {"open C:\\clip.mpg type FakeVideo alias MPEG", kMciDuplicateAlias},
        {"open C:\\clip.mpg type MPEGVideo alias other", kMciDeviceNotInstalled},
        {"open C:\\missing.mpg type FakeVideo alias other", kMciFileNotFound},
        {"open \"\" type FakeVideo alias other", kMciFileNotFound},
        {"open C:\\clip.mpg alias other", kMciDeviceTypeRequired},
        {"open C:\\clip.mpg type FakeVideo alias other colour red", kMciUnrecognizedKeyword},
        {"open C:\\clip.mpg type FakeVideo alias", kMciMissingParameter},
        {"open C:\\clip.mpg type FakeVideo alias other parent x", kMciBadInteger},
        {"open type FakeVideo alias other", kMciFilenameRequired},
        {"open", kMciFilenameRequired},
        {"open \"C:\\clip.mpg type FakeVideo alias other", kMciNoClosingQuote},
        {"open C:\\broken.mpg type FakeVideo alias other", kMciInvalidFile},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        EXPECT_EQ(send(c.command), c.code);
        char text[128];
        // Every code in the table has an error text of more than ten characters.
        EXPECT_TRUE(mci.mciGetErrorStringA(c.code, text, sizeof text));
        EXPECT_GT(std::strlen(text), 10u);
    }
    // Failed opens left nothing behind; the first device is still there.
    EXPECT_EQ(log.alive, 1);
    std::string reply;
    EXPECT_EQ(query("status other mode", reply), kMciInvalidDeviceName);
    EXPECT_EQ(query("status mpeg mode", reply), kMciOk);
}

TEST_F(MciInterpreterTest, QuotedPathsKeepBlanksAndKeywords) {
    const std::string path = "C:\\Media Files\\type alias parent\\intro clip.mpg";
    ASSERT_EQ(send("open \"" + path + "\" type FakeVideo Alias mpeg parent -2 Style 1073741824"), kMciOk);
    ASSERT_EQ(log.opened.size(), 1u);
    EXPECT_EQ(log.opened[0].path, path);
    // -2 is kept as its 32-bit two's complement.
    EXPECT_EQ(log.opened[0].parent, platform::HWND{0xFFFFFFFEu});
    // Unquoted, the same path is broken into keywords and refused.
    EXPECT_NE(send("open " + path + " type FakeVideo Alias other"), kMciOk);
    EXPECT_EQ(log.alive, 1);
    // Without an alias the element names the device.
    EXPECT_EQ(send("open C:\\clip.mpg type FakeVideo"), kMciOk);
    // The element's name matches in any letter case.
    EXPECT_EQ(send("close c:\\CLIP.MPG"), kMciOk);
}

TEST_F(MciInterpreterTest, RepliesFitTheirBuffer) {
    ASSERT_EQ(send("open C:\\clip.mpg type FakeVideo alias mpeg"), kMciOk);
    std::string reply;
    // "stopped" is seven characters and needs eight with its NUL.
    EXPECT_EQ(query("status mpeg mode", reply, 8), kMciOk);
    EXPECT_EQ(reply, "stopped");
    EXPECT_EQ(query("status mpeg mode", reply, 7), kMciParamOverflow);
    // On overflow the reply buffer is left holding an empty string.
    EXPECT_EQ(reply, "");
    // A reply with no buffer to take it is also an overflow.
    EXPECT_EQ(send("status mpeg mode"), kMciParamOverflow);
    log.lengthReply = std::string(300, '9');
    // 300 characters exceed the 255 offered.
    EXPECT_EQ(query("status mpeg length", reply), kMciParamOverflow);
}

TEST_F(MciInterpreterTest, CloseAllAndDestructionCloseEveryDevice) {
    ASSERT_EQ(send("open C:\\clip.mpg type FakeVideo alias a"), kMciOk);
    ASSERT_EQ(send("open C:\\clip.mpg type FakeVideo alias b"), kMciOk);
    EXPECT_EQ(send("close all"), kMciOk);
    EXPECT_EQ(log.alive, 0);
    // Each device got its own close call before being destroyed.
    EXPECT_EQ(std::count(log.calls.begin(), log.calls.end(), "close"), 2);
    {
        MciInterpreter scoped(registry, MciInterpreter::existsIn(files));
        ASSERT_EQ(scoped.mciSendStringA("open C:\\clip.mpg type FakeVideo alias c", nullptr, 0, 0), kMciOk);
        EXPECT_EQ(log.alive, 1);
    }
    // Destroying the interpreter destroys the devices it still held.
    EXPECT_EQ(log.alive, 0);
}

TEST_F(MciInterpreterTest, ShortPathIsThePathWhenItExists) {
    char buffer[256];
    const std::string path = "C:\\Media Files\\type alias parent\\intro clip.mpg";
    // An existing path comes back unchanged, and the returned length leaves out the NUL.
    EXPECT_EQ(mci.GetShortPathNameA(path, buffer, 255), path.size());
    EXPECT_EQ(std::string(buffer), path);
    // Folders work too: 14 is the length of "C:\Media Files".
    EXPECT_EQ(mci.GetShortPathNameA("C:\\Media Files", buffer, 255), 14u);
    // A missing path returns 0 and leaves an empty string in the buffer.
    EXPECT_EQ(mci.GetShortPathNameA("C:\\nowhere.mpg", buffer, 255), 0u);
    EXPECT_EQ(std::string(buffer), "");
    // Too small a buffer returns the size needed, NUL included.
    EXPECT_EQ(mci.GetShortPathNameA(path, buffer, 10), path.size() + 1);

    char text[16];
    EXPECT_TRUE(mci.mciGetErrorStringA(kMciDeviceNotInstalled, text, sizeof text));
    // The error text is cut to fit: 15 characters and a NUL in 16 bytes.
    EXPECT_EQ(std::strlen(text), 15u);
    // An unknown code returns false.
    EXPECT_FALSE(mci.mciGetErrorStringA(12345, text, sizeof text));
}

// The playback procedures over the real interpreter: the open path lands in quotes and a folder
// named after keywords does not change the command.
TEST_F(MciInterpreterTest, PlaybackProceduresRoundTrip) {
    namespace FuncMod = korvalen::FuncMod;
    const std::string path = "C:\\Media Files\\type alias parent\\intro clip.mpg";
    // With no device open, the status procedure answers "ERROR".
    EXPECT_EQ(FuncMod::MciStatusMode(mci), "ERROR");
    // The procedures answer "Success" or the interpreter's error text for the failing code.
    EXPECT_EQ(FuncMod::MciOpenVideo(mci, 77, path, "FakeVideo"), "Success");
    EXPECT_EQ(log.opened.at(0).path, path);
    EXPECT_EQ(FuncMod::MciStatusMode(mci), "stopped");
    EXPECT_EQ(FuncMod::MciPlay(mci, "", ""), "Success");
    EXPECT_EQ(FuncMod::MciStatusMode(mci), "playing");
    EXPECT_EQ(FuncMod::MciStopVideo(mci), "Success");
    EXPECT_EQ(FuncMod::MciCloseVideo(mci), "Success");
    // The second close finds no device, so the procedures address a single device name.
    EXPECT_EQ(FuncMod::MciCloseVideo(mci), mciErrorText(kMciInvalidDeviceName));
    EXPECT_EQ(FuncMod::MciOpenVideo(mci, 77, "C:\\gone.mpg", "FakeVideo"), mciErrorText(kMciFileNotFound));
    EXPECT_EQ(FuncMod::MciOpenVideo(mci, 77, path, "MPEGVideo"), mciErrorText(kMciDeviceNotInstalled));
    // Failed opens leave no device behind.
    EXPECT_EQ(FuncMod::MciStatusMode(mci), "ERROR");
}
