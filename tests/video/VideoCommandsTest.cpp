/*
 * Tests the video command functions against a FakeMedia, which records each command string it is
 * sent, answers through an optional respond handler and maps error codes to texts. Each test
 * builds a fresh fake and sets only what it needs: respond, shortPaths or errorTexts. It then
 * checks both the returned text or number and the exact list of recorded commands. The tests cover
 * quoting of short paths on open, cutting commands at 255 characters, default play bounds and
 * bound parsing, reading mode and length from replies, cutting error texts, and the forms that
 * take a program instead of the media object.
 */
#include <gtest/gtest.h>

#include "fakes/FakeMedia.h"
#include "fakes/TestProgram.h"
#include "platform/RuntimeError.h"
#include "video/VideoCommands.h"

using korvalen::fakes::FakeMedia;
namespace FuncMod = korvalen::FuncMod;
namespace platform = korvalen::platform;

namespace {

// A media interface that knows one open clip of `length` frames under "mpeg".
void answerAsOpenClip(FakeMedia& media, const std::string& mode, const std::string& length) {
    // The reply is set only for the two status queries, and every command, including play, stop
    // and close, returns 0, so all of them report success.
    media.respond = [mode, length](const std::string& command, std::string& reply) -> std::uint32_t {
        if (command == "status mpeg mode") reply = mode;
        if (command == "status mpeg length") reply = length;
        return 0;
    };
}

}  // namespace

TEST(VideoCommands, NothingOpenGivesResultsNotExceptions) {
    FakeMedia media;
    // With no respond handler these expectations rely on each command failing with code 1: stop
    // and close return that code's text, mode falls back to "ERROR" and length to -1.
    media.errorTexts[1] = "No media device is open under the given name.";
    EXPECT_EQ(FuncMod::MciStatusMode(media), "ERROR");
    EXPECT_EQ(FuncMod::MciGetLength(media), -1);
    EXPECT_EQ(FuncMod::MciStopVideo(media), "No media device is open under the given name.");
    EXPECT_EQ(FuncMod::MciCloseVideo(media), "No media device is open under the given name.");
    // MciGetLength sends the time-format command before the length query, so it records two
    // commands, and the order of all five is checked.
    EXPECT_EQ(media.commands, (std::vector<std::string>{"status mpeg mode", "set mpeg time format frames",
                                                        "status mpeg length", "Stop mpeg", "Close mpeg"}));
}

TEST(VideoCommands, BuffersAndCallbackArePassedAsAgreed) {
    FakeMedia media;
    answerAsOpenClip(media, "stopped", "10");
    media.shortPaths["C:\\A\\v.mpg"] = "C:\\A\\v.mpg";
    FuncMod::MciOpenVideo(media, 5, "C:\\A\\v.mpg", "MPEGVideo");
    FuncMod::MciPlay(media, "", "");
    FuncMod::MciStatusMode(media);
    FuncMod::MciStopVideo(media);
    // No call passes a callback, and only status and set queries get a reply buffer, of 255
    // characters; open, play and stop send none.
    for (const auto& call : media.calls) {
        SCOPED_TRACE(call.command);
        EXPECT_EQ(call.callback, 0u);
        // rfind with position 0 is a starts-with test.
        const bool query = call.command.rfind("status", 0) == 0 || call.command.rfind("set", 0) == 0;
        EXPECT_EQ(call.hasReplyBuffer, query);
        EXPECT_EQ(call.replyLength, query ? 255u : 0u);
    }
}

TEST(VideoCommands, OpenQuotesTheShortPath) {
    struct Case {
        std::string path;
        std::string shortPath;  // empty: the path does not exist
        std::string quoted;
    };
    // Every case makes the open fail with code 1, so exactly one command is recorded and only its
    // quoted path varies.
    const Case cases[] = {
        {"C:\\Korvalen\\test3.mpg", "C:\\Korvalen\\test3.mpg", "\"C:\\Korvalen\\test3.mpg\""},
        // Blanks and media keywords in folder names stay inside the quotes.
        {"C:\\My Videos\\type alias x\\test3.mpg", "C:\\MYVIDE~1\\TYPEAL~1\\test3.mpg",
         "\"C:\\MYVIDE~1\\TYPEAL~1\\test3.mpg\""},
        {"C:\\long type waveaudio alias mpeg\\a.mpg", "C:\\long type waveaudio alias mpeg\\a.mpg",
         "\"C:\\long type waveaudio alias mpeg\\a.mpg\""},
        {"C:\\missing.mpg", "", "\"\""},
        // A name that could close the quotes is never sent.
        {"Z:\\tmp\\a\" type waveaudio \"b.mpg", "Z:\\tmp\\a\" type waveaudio \"b.mpg", "\"\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        FakeMedia media;
        // A path left out of shortPaths stands for a file that does not exist, and the open then
        // sends empty quotes.
        if (!c.shortPath.empty()) media.shortPaths[c.path] = c.shortPath;
        media.errorTexts[1] = "The media file could not be found.";
        EXPECT_EQ(FuncMod::MciOpenVideo(media, 4660, c.path, "MPEGVideo"), "The media file could not be found.");
        ASSERT_EQ(media.commands.size(), 1u);
        // The window number is written after parent as given, the alias is always mpeg and the
        // style number is fixed.
        EXPECT_EQ(media.commands[0], "open " + c.quoted + " type MPEGVideo Alias mpeg parent 4660 Style 1073741824");
    }
}

TEST(VideoCommands, OpenSucceedsAndCutsLongCommandsAt255) {
    FakeMedia media;
    media.respond = [](const std::string&, std::string&) -> std::uint32_t { return 0; };
    // 3 + 240 + 6 gives a 249-character path, so substr(0, 250) keeps all of it.
    const std::string longPath = "C:\\" + std::string(240, 'd') + "\\v.mpg";
    media.shortPaths[longPath] = longPath.substr(0, 250);  // fits the buffer, the command does not
    EXPECT_EQ(FuncMod::MciOpenVideo(media, -1, longPath, "MPEGVideo"), "Success");
    ASSERT_EQ(media.commands.size(), 1u);
    EXPECT_EQ(media.commands[0].size(), 255u);
    // "open \"" is 6 characters and the path 249, exactly 255 together, so the closing quote and
    // everything after it are cut off.
    EXPECT_EQ(media.commands[0], ("open \"" + longPath.substr(0, 250)).substr(0, 255));

    // A short path that needs more than the 255-character buffer is the size it needs, not a path.
    FakeMedia media2;
    // The path is 3 + 300 + 4 = 307 characters, too long for the 255-character buffer, so the open
    // sends empty quotes.
    const std::string hugePath = "C:\\" + std::string(300, 'e') + ".mpg";
    media2.shortPaths[hugePath] = hugePath;
    FuncMod::MciOpenVideo(media2, 1, hugePath, "MPEGVideo");
    EXPECT_EQ(media2.commands.at(0), "open \"\" type MPEGVideo Alias mpeg parent 1 Style 1073741824");
}

TEST(VideoCommands, PlayRangeFromBounds) {
    struct Case {
        std::string first, last, command;
    };
    // A missing first bound becomes 1 and a missing last bound the clip length, 125. Bounds are
    // trimmed and halves round to even, so "7.5" gives 8 and "2.5" gives 2. A negative last bound
    // is sent unchanged.
    const Case cases[] = {
        {"", "", "play mpeg from 1 to 125"},     {"10", "", "play mpeg from 10 to 125"},
        {"", "50", "play mpeg from 1 to 50"},    {"3", "7", "play mpeg from 3 to 7"},
        {" 2 ", "7.5", "play mpeg from 2 to 8"}, {"2.5", "-4", "play mpeg from 2 to -4"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.first + "/" + c.last);
        FakeMedia media;
        answerAsOpenClip(media, "stopped", "125");
        EXPECT_EQ(FuncMod::MciPlay(media, c.first, c.last), "Success");
        EXPECT_EQ(media.commands.back(), c.command);
        // Only an empty last bound makes play ask for the length, which adds the set and status
        // commands before play: 3 commands, otherwise 1.
        const bool askedLength = c.last.empty();
        EXPECT_EQ(media.commands.size(), askedLength ? 3u : 1u);
    }
}

TEST(VideoCommands, PlayWithFailedLengthAsksForFrameMinusOne) {
    FakeMedia media;
    media.respond = [](const std::string& command, std::string&) -> std::uint32_t {
        // Every command other than play fails with 263, so the length lookup fails and its -1
        // becomes the last frame; play then fails with 282, whose text is returned.
        return command.rfind("play", 0) == 0 ? 282 : 263;
    };
    media.errorTexts[282] = "A parameter of the media command is out of range.";
    EXPECT_EQ(FuncMod::MciPlay(media, "", ""), "A parameter of the media command is out of range.");
    EXPECT_EQ(media.commands.back(), "play mpeg from 1 to -1");
}

TEST(VideoCommands, NonNumericBoundRaisesBeforeAnythingIsSent) {
    // Text that is not a number raises a type mismatch, while 99999999999, beyond the 32-bit
    // range, raises an overflow.
    const std::pair<std::string, int> cases[] = {{"abc", platform::kTypeMismatch},
                                                 {"12x", platform::kTypeMismatch},
                                                 {"-", platform::kTypeMismatch},
                                                 {"99999999999", platform::kOverflow}};
    for (const auto& [bound, number] : cases) {
        for (bool asFirst : {true, false}) {
            SCOPED_TRACE(bound);
            FakeMedia media;
            answerAsOpenClip(media, "stopped", "10");
            try {
                FuncMod::MciPlay(media, asFirst ? bound : "1", asFirst ? "" : bound);
                ADD_FAILURE() << "no error raised";
            } catch (const platform::RuntimeError& error) {
                EXPECT_EQ(error.number(), number);
            }
            // Even with an empty last bound, the first bound is parsed before the length query, so
            // nothing at all is recorded.
            EXPECT_TRUE(media.commands.empty());
        }
    }
}

TEST(VideoCommands, ModeAndLengthReadFromTheReply) {
    FakeMedia media;
    answerAsOpenClip(media, "playing", "125");
    EXPECT_EQ(FuncMod::MciStatusMode(media), "playing");
    EXPECT_EQ(FuncMod::MciGetLength(media), 125);

    // Leading blanks are skipped and reading stops at the first non-number text, so "  42 frames"
    // gives 42. Halves round to even, a reply with no number gives 0, and a value past 32 bits
    // gives -1.
    const std::pair<std::string, std::int32_t> lengths[] = {{"  42 frames", 42}, {"12.5", 12}, {"13.5", 14},
                                                            {"abc", 0},          {"", 0},      {"5000000000", -1}};
    for (const auto& [reply, expected] : lengths) {
        SCOPED_TRACE(reply);
        // Replacing respond on the same fake changes only the length reply; the recorded commands
        // keep growing but are not checked here.
        answerAsOpenClip(media, "stopped", reply);
        EXPECT_EQ(FuncMod::MciGetLength(media), expected);
    }
}

TEST(VideoCommands, ErrorTextIsCutToItsBuffer) {
    FakeMedia media;
    // A 300-character error text comes back as its first 127 characters, and the text for code 1
    // is asked for once.
    media.errorTexts[1] = std::string(300, 'x');
    EXPECT_EQ(FuncMod::MciStopVideo(media), std::string(127, 'x'));
    EXPECT_EQ(media.errorCodesAsked, std::vector<std::uint32_t>{1});
}

TEST(VideoCommands, ProgramFormsUseTheMediaService) {
    // TestProgram pairs a program with a FakeMedia, so the program forms reach the same fake and
    // its recorded commands.
    korvalen::fakes::TestProgram t;
    answerAsOpenClip(t.media, "paused", "8");
    EXPECT_EQ(FuncMod::MciStatusMode(t.program), "paused");
    EXPECT_EQ(FuncMod::MciGetLength(t.program), 8);
    EXPECT_EQ(FuncMod::MciPlay(t.program, "", ""), "Success");
    EXPECT_EQ(FuncMod::MciStopVideo(t.program), "Success");
    EXPECT_EQ(FuncMod::MciCloseVideo(t.program), "Success");
    EXPECT_EQ(FuncMod::MciOpenVideo(t.program, 1, "C:\\x.mpg", "MPEGVideo"), "Success");
    // "C:\\x.mpg" is not in shortPaths, so empty quotes are sent, yet the open reports Success
    // because respond returns 0.
    EXPECT_EQ(t.media.commands.back(), "open \"\" type MPEGVideo Alias mpeg parent 1 Style 1073741824");
}
