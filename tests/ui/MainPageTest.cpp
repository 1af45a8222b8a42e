/*
 * Tests the main window's first page, whose picture plays an intro video through the program's
 * media interface when it is clicked. MainPageTest builds a TestProgram, sets its application path
 * to C:\Korvalen, and lets ScriptedMedia answer the fake media interface. Each test can then
 * compare the exact list of commands a click sends. The picture's native window handle goes into
 * the open command, so the video is drawn inside the picture. The last test swaps in the real
 * interpreter, MPEG device and Qt host, plays the clip from the source tree, and saves a
 * screenshot.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QImage>
#include <QTest>
#include <filesystem>
#include <iostream>
#include <set>

#include "fakes/TestProgram.h"
#include "platform/ffmpeg/MpegVideoDevice.h"
#include "platform/mci/MciInterpreter.h"
#include "ui/qt/common/Twips.h"
#include "ui/qt/video/QtVideoHost.h"
#include "QtForms.h"
#include "video/VideoCommands.h"

using korvalen::fakes::TestProgram;
namespace fs = std::filesystem;

namespace {

// The page as the program shows it, on the main window.
struct MainPage : korvalen::qtforms::QtPage {
    // Opens a fresh main window on tab 0, the tab whose frame is mainF.
    MainPage(korvalen::Program& program, QWidget*) : QtPage(program, "mainF", 0) {}
    // Calls the page's click handler through the form directly, so a test can click without
    // sending a mouse event.
    void Picture1_Click() { main.form.mainPage().Picture1_Click(); }
    // Looked up by name once the main window exists; FrameAndPicture checks that the lookup found
    // it.
    QLabel* Picture1 = main.find<QLabel>("Picture1");
};

// The picture's window handle is the toolkit's own native one.
korvalen::platform::HWND handleOf(QWidget* widget) { return static_cast<korvalen::platform::HWND>(widget->winId()); }

// A media interface with one alias, "mpeg", that opens only files named in `playable`; a play
// runs until the test ends it.
struct ScriptedMedia {
    // Paths, as written between the quotes of an open command, that an open succeeds for; while
    // this is empty, every open fails.
    std::set<std::string> playable;
    // Only one file may be open at a time: a second open fails just as an unknown path does.
    bool open = false;
    // The reply to status mpeg mode; a test sets it to stopped to stand for the end of a play.
    std::string mode;

    // Replaces the fake's response function; the lambda captures this, so this ScriptedMedia must
    // stay alive for as long as commands are sent.
    void attach(korvalen::fakes::FakeMedia& media) {
        media.respond = [this](const std::string& command, std::string& reply) -> std::uint32_t {
            // rfind at position 0 tests whether the command starts with the given text.
            if (command.rfind("open \"", 0) == 0) {
                // Takes the text from index 6, just after the opening quote, up to the next quote:
                // for open "C:\Korvalen\test3.mpg" type ..., this is C:\Korvalen\test3.mpg.
                const std::string path = command.substr(6, command.find('"', 6) - 6);
                // A non-zero return is an error code; a failed open changes neither open nor mode.
                if (open || !playable.contains(path)) return 275;
                open = true;
                mode = "stopped";
                return 0;
            }
            // While nothing is open, every other command fails and leaves reply empty. The
            // missing-video test relies on this: the length stays unknown, so the play runs from 1
            // to -1.
            if (!open) return 263;
            if (command == "status mpeg mode") reply = mode;
            // A fixed length of 100 frames, which the program then uses as the end of its play
            // range.
            if (command == "status mpeg length") reply = "100";
            // Matched as a prefix, so a play command with more text after the range still counts
            // as a play.
            if (command.rfind("play mpeg from 1 to 100", 0) == 0) mode = "playing";
            // Matched exactly, case included: the program sends Stop and Close with capitals.
            if (command == "Stop mpeg") mode = "stopped";
            if (command == "Close mpeg") open = false;
            return 0;
        };
    }
};

class MainPageTest : public ::testing::Test {
protected:
    MainPageTest() {
        t.runtime.appPath = "C:\\Korvalen";
        // Maps the video's path to itself, so the open command carries that same path.
        t.media.shortPaths["C:\\Korvalen\\test3.mpg"] = "C:\\Korvalen\\test3.mpg";
        media.attach(t.media);
    }
    // The exact open command a click is expected to send. Its parent is the picture's native
    // handle, which can only be read once the page has been built.
    std::string openCommand() const {
        return "open \"C:\\Korvalen\\test3.mpg\" type MPEGVideo Alias mpeg parent " +
               std::to_string(handleOf(page.Picture1)) + " Style 1073741824";
    }

    // Declared in this order so that t exists before page is built from t.program, and media is
    // attached in the constructor body after all three exist.
    TestProgram t;
    ScriptedMedia media;
    MainPage page{t.program, nullptr};
};

// The three commands each play sends after the status query, and after the open when one is
// needed: frames as the time unit, the length query, then the play over that length.
const std::vector<std::string> kPlayCommands = {"set mpeg time format frames", "status mpeg length",
                                                "play mpeg from 1 to 100"};

}  // namespace

// The frame's geometry is given in twips. The picture is 320 by 240 pixels, lies inside the frame,
// and shows a built-in splash image.
TEST_F(MainPageTest, FrameAndPicture) {
    EXPECT_EQ(page.objectName(), "mainF");
    EXPECT_EQ(page.title(), "Main - Click Pic for Intro");
    EXPECT_EQ(page.geometry(), korvalen::ui::twipsRect(120, 360, 5055, 3975));
    ASSERT_NE(page.Picture1, nullptr);
    EXPECT_EQ(page.Picture1->objectName(), "Picture1");
    EXPECT_EQ(page.Picture1->size(), QSize(320, 240));
    EXPECT_TRUE(page.geometry().contains(page.Picture1->geometry().translated(page.geometry().topLeft())));
    const QImage splash = page.Picture1->pixmap().toImage();
    EXPECT_EQ(splash.size(), QSize(320, 240));
    // A red scene: red outweighs green and blue over the picture.
    qint64 red = 0;
    qint64 green = 0;
    qint64 blue = 0;
    // Samples every fourth pixel in each direction, 80 by 60 = 4800 samples; qint64 holds each
    // channel's sum of at most 4800 × 255.
    for (int y = 0; y < splash.height(); y += 4)
        for (int x = 0; x < splash.width(); x += 4) {
            const QColor c = splash.pixelColor(x, y);
            red += c.red();
            green += c.green();
            blue += c.blue();
        }
    // Red counts as the main colour when it is more than twice green and more than twice blue.
    EXPECT_GT(red, 2 * green);
    EXPECT_GT(red, 2 * blue);
    // The handle is non-zero, leads back to the same widget, and reads the same a second time.
    const korvalen::platform::HWND handle = handleOf(page.Picture1);
    EXPECT_NE(handle, 0u);
    EXPECT_EQ(QWidget::find(handle), page.Picture1);
    EXPECT_EQ(handleOf(page.Picture1), handle);
}

TEST_F(MainPageTest, FirstClickOpensInsideThePictureAndPlaysFromFrameOne) {
    media.playable.insert("C:\\Korvalen\\test3.mpg");
    QTest::mouseClick(page.Picture1, Qt::LeftButton);
    std::vector<std::string> expected = {"status mpeg mode", openCommand()};
    expected.insert(expected.end(), kPlayCommands.begin(), kPlayCommands.end());
    EXPECT_EQ(t.media.commands, expected);

    // A click while it plays does nothing.
    t.media.commands.clear();
    // The mode is still playing, so only the status query is sent.
    page.Picture1_Click();
    EXPECT_EQ(t.media.commands, std::vector<std::string>{"status mpeg mode"});

    // Once it has ended, a click plays it again without opening it.
    media.mode = "stopped";
    t.media.commands.clear();
    // ScriptedMedia still counts the file as open, so the program skips the open and sends only
    // the status query and the three play commands.
    page.Picture1_Click();
    expected = {"status mpeg mode"};
    expected.insert(expected.end(), kPlayCommands.begin(), kPlayCommands.end());
    EXPECT_EQ(t.media.commands, expected);

    // The main window's tab click closes it; the next click opens it afresh.
    korvalen::FuncMod::MciStopVideo(t.program);
    korvalen::FuncMod::MciCloseVideo(t.program);
    t.media.commands.clear();
    page.Picture1_Click();
    // Index 1 is the open, which follows the status query.
    EXPECT_EQ(t.media.commands.at(1), openCommand());
    EXPECT_EQ(t.media.commands.back(), "play mpeg from 1 to 100");
}

// No path is playable here, so each click sends the whole sequence and every command after the
// status query fails; the second click behaves exactly like the first.
TEST_F(MainPageTest, MissingVideoIsTriedAgainOnEveryClickWithoutAMessage) {
    for (int click = 0; click < 2; ++click) {
        t.media.commands.clear();
        page.Picture1_Click();
        // The open fails, the length is unknown, and the play of 1 to -1 fails in turn.
        EXPECT_EQ(t.media.commands,
                  (std::vector<std::string>{"status mpeg mode", openCommand(), "set mpeg time format frames",
                                            "status mpeg length", "play mpeg from 1 to -1"}));
    }
    // No dialog is shown, and the splash picture stays in place.
    EXPECT_TRUE(t.dialogs.shown.empty());
    EXPECT_FALSE(page.Picture1->pixmap().isNull());
}

TEST_F(MainPageTest, VideoPathHasOneBackslash) {
    for (const std::string& folder : {std::string("C:\\"), std::string("C:\\Korvalen\\"), std::string("D:\\My Apps")}) {
        SCOPED_TRACE(folder);
        t.runtime.appPath = folder;
        const std::string expected = folder + (folder.back() == '\\' ? "" : "\\") + "test3.mpg";
        // Registered in shortPaths so the open command carries the path unchanged.
        t.media.shortPaths[expected] = expected;
        t.media.commands.clear();
        page.Picture1_Click();
        // Compares only the start of the open command: the 6 characters of open, space and quote,
        // then the path, then the closing quote. The rest depends on the picture's handle.
        EXPECT_EQ(t.media.commands.at(1).substr(0, 6 + expected.size() + 1), "open \"" + expected + "\"");
    }
}

// The real page with the real interpreter, device and Qt host, playing the committed intro.
TEST(MainPageVideo, IntroPlaysInsideThePicture) {
    const fs::path intro = fs::path(KORVALEN_SOURCE_DIR) / "assets" / "test3.mpg";
    ASSERT_TRUE(fs::exists(intro));
    // Maps the one Windows path the program uses to the clip in the source tree; any other path
    // maps to nothing. The interpreter's file check uses the same mapping.
    auto mapPath = [intro](const std::string& windowsPath) -> std::optional<std::string> {
        if (windowsPath == "C:\\Korvalen\\test3.mpg") return intro.string();
        return std::nullopt;
    };
    korvalen::ui::QtVideoHost host;
    korvalen::platform::mci::DeviceRegistry devices;
    // The MPEG device type is registered with the host that draws the video and with mapPath for
    // finding files.
    korvalen::platform::ffmpeg::MpegVideoDevice::registerType(devices, host, mapPath);
    korvalen::platform::mci::MciInterpreter media(devices,
                                                  [&](const std::string& p) { return mapPath(p).has_value(); });

    TestProgram t;
    t.runtime.appPath = "C:\\Korvalen";
    // Copies the fake services and replaces only the media interface with the real interpreter;
    // every other service stays faked.
    korvalen::Services services = t.program.services;
    korvalen::Services real{services.runtime, services.events,   services.files,   services.profile,
                            services.dialogs, services.registry, services.desktop, media};
    // The page is built on this program, not on t.program, so its clicks reach the real
    // interpreter.
    korvalen::Program program(real);

    MainPage page(program, nullptr);
    page.main.window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(page.main.window));
    // Grabbed before the click, for comparison with a frame taken while the video plays.
    const QImage splash = page.grab().toImage();

    page.Picture1_Click();
    // Straight after the click, the device reports playing and a length of 100 frames.
    EXPECT_EQ(korvalen::FuncMod::MciStatusMode(program), "playing");
    EXPECT_EQ(korvalen::FuncMod::MciGetLength(program), 100);
    // While the video is open, the host puts a child named videoSurface over the whole picture;
    // the end of this test checks that closing removes it.
    auto* surface = page.Picture1->findChild<QWidget*>("videoSurface");
    ASSERT_NE(surface, nullptr);
    EXPECT_TRUE(surface->isVisible());
    EXPECT_EQ(surface->geometry(), page.Picture1->rect());

    // Let it play to the middle of the clip, where the name is shown, and look.
    QTest::qWait(2200);
    page.Picture1_Click();  // ignored while playing
    const QImage playing = page.grab().toImage();
    // KORVALEN_TEST_OUTPUT_DIR names the folder for the screenshot; the path is printed so the
    // picture can be found.
    const QString shot = QDir(KORVALEN_TEST_OUTPUT_DIR).filePath("main-page-intro.png");
    EXPECT_TRUE(playing.save(shot));
    std::cout << "screenshot: " << shot.toStdString() << "\n";
    EXPECT_NE(playing, splash);

    // Waits up to 20 seconds for the play to end by itself.
    EXPECT_TRUE(QTest::qWaitFor([&] { return korvalen::FuncMod::MciStatusMode(program) == "stopped"; }, 20000));
    // Stop and close still report Success after the play has ended.
    EXPECT_EQ(korvalen::FuncMod::MciStopVideo(program), "Success");
    EXPECT_EQ(korvalen::FuncMod::MciCloseVideo(program), "Success");
    EXPECT_EQ(page.Picture1->findChild<QWidget*>("videoSurface"), nullptr);
}
