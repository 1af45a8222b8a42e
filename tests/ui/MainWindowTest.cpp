/*
 * Tests the main window's tab strip, its five pages, and what closing the window does. The fixture
 * first runs the gate form's load with a fake view, then clears the dialogs that load recorded, so
 * each test sees only its own. The Window wrapper builds a QtMain and looks up the tab strip and
 * the five page frames by name. Tests judge a page change by the media commands it sends and by
 * which frames are visible to the window.
 */
#include <QGroupBox>
#include <QTabBar>
#include <QTest>
#include <gtest/gtest.h>

#include "app/PasswordFile.h"
#include "app/Startup.h"
#include "fakes/FakeGateView.h"
#include "fakes/TestProgram.h"

#include "QtForms.h"

using namespace korvalen;

namespace {

class MainWindowTest : public ::testing::Test {
protected:
    MainWindowTest() {
        fakes::FakeGateView gate;
        GateFormLoad(t.program, gate);
        t.dialogs.shown.clear();
    }
    // isVisibleTo the window, rather than isVisible, still answers while the window itself is
    // hidden, as it is in most tests here. The entries follow the order of the tabs.
    std::vector<bool> visibility() const {
        return {window.pages.mainF->isVisibleTo(window.main.window), window.pages.setF->isVisibleTo(window.main.window),
                window.pages.appF->isVisibleTo(window.main.window), window.pages.regF->isVisibleTo(window.main.window),
                window.pages.intF->isVisibleTo(window.main.window)};
    }

    fakes::TestProgram t;
    struct Window {
        explicit Window(Program& program) : main(program) {}
        void TabStrip1_Click() { main.form.TabStrip1_Click(); }
        QString windowTitle() const { return main.window->windowTitle(); }
        QIcon windowIcon() const { return main.window->windowIcon(); }
        void show() { main.window->show(); }
        void close() { main.window->close(); }
        bool isVisible() const { return main.window->isVisible(); }
        // Lets the wrapper be passed wherever a QWidget pointer is expected.
        operator QWidget*() { return main.window; }
        qtforms::QtMain main;
        QTabBar* TabStrip1 = main.find<QTabBar>("TabStrip1");
        struct {
            QGroupBox *mainF, *setF, *appF, *regF, *intF;
        } pages{main.find<QGroupBox>("mainF"), main.find<QGroupBox>("setF"), main.find<QGroupBox>("appF"),
                main.find<QGroupBox>("regF"), main.find<QGroupBox>("intF")};
    } window{t.program};
    // Follows QtMain's count, which rises by one each time the form reports that the program has
    // ended.
    const int& ended = window.main.ended;
};

}  // namespace

TEST_F(MainWindowTest, HasTheFiveTabsAndOpensOnTheMainPage) {
    EXPECT_EQ(window.windowTitle(), "Welcome to Korvalen");
    EXPECT_FALSE(window.windowIcon().pixmap(32, 32).isNull()) << "the program's own icon is built in";
    ASSERT_EQ(window.TabStrip1->count(), 5);
    const QStringList captions = {"Main", "Settings", "AppWatch", "RegWatch", "IntegrityChecker"};
    for (int i = 0; i < 5; ++i) EXPECT_EQ(window.TabStrip1->tabText(i), captions[i]);
    EXPECT_EQ(window.TabStrip1->tabToolTip(2), "Currently running application windows");
    EXPECT_EQ(window.TabStrip1->tabData(1).toStringList(), (QStringList{"Settings", "s"}));
    EXPECT_EQ(visibility(), (std::vector<bool>{true, false, false, false, false}));
    const std::vector<QString> frameNames = {"mainF", "setF", "appF", "regF", "intF"};
    const std::vector<QGroupBox*> frames = {window.pages.mainF, window.pages.setF, window.pages.appF, window.pages.regF,
                                            window.pages.intF};
    for (std::size_t i = 0; i < frames.size(); ++i) EXPECT_EQ(frames[i]->objectName(), frameNames[i]);
}

TEST_F(MainWindowTest, EveryTabClickStopsAndClosesTheVideoThenShowsExactlyOneFrame) {
    // The last two visits are both to tab 0. The second finds tab 0 already selected, and
    // setCurrentIndex on the current index emits no change, so the handler is called directly
    // instead.
    for (int tab : {4, 1, 3, 2, 0, 0}) {
        t.media.commands.clear();
        if (tab == window.TabStrip1->currentIndex()) {
            window.TabStrip1_Click();  // a click on the selected tab
        } else {
            window.TabStrip1->setCurrentIndex(tab);
        }
        // Each page change stops and closes the video first, even when no video was ever opened.
        EXPECT_EQ(t.media.commands, (std::vector<std::string>{"Stop mpeg", "Close mpeg"})) << tab;
        std::vector<bool> expected(5, false);
        expected[static_cast<std::size_t>(tab)] = true;
        EXPECT_EQ(visibility(), expected) << tab;
    }
    EXPECT_TRUE(t.dialogs.shown.empty()) << "no video was ever open, and nothing is said about it";
}

TEST_F(MainWindowTest, ACaptionThatMatchesNoPageChangesNothing) {
    // With a caption that matches no frame, the page shown stays the one for tab 3.
    window.TabStrip1->setCurrentIndex(3);
    window.TabStrip1->setTabText(3, "Other");
    window.TabStrip1_Click();
    EXPECT_EQ(visibility(), (std::vector<bool>{false, false, false, true, false}));
}

TEST_F(MainWindowTest, ClosingReleasesThePasswordFileClosesTheVideoAndEndsTheProgram) {
    window.show();
    t.media.commands.clear();
    window.close();
    // Closing sends only Close mpeg, with no Stop, releases the password hold channel, and counts
    // exactly one end.
    EXPECT_EQ(ended, 1);
    EXPECT_FALSE(t.program.channels.isOpen(Channel::PasswordHold));
    EXPECT_EQ(t.media.commands, std::vector<std::string>{"Close mpeg"});
}
