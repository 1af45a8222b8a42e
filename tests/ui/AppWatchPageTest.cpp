/*
 * Tests the Application Watcher page, which lists titled top-level windows, shows the class and
 * process id of a chosen entry, and raises or closes a window after asking. Most tests put the
 * page over X11Desktop on a real X server, create windows with XClient and destroy the survivors
 * in the fixture's destructor. The last two use the fake desktop of TestProgram, which records
 * finds, raises and messages. Answers to the confirmation box are queued in t.dialogs.answers and
 * the boxes shown are recorded, so a test fixes each answer before clicking Close App.
 */
#include "QtForms.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fakes/TestProgram.h"
// Before the X11 headers, whose macros would break the Qt ones.
#include "ui/qt/common/ListBox.h"
#include "platform/x11/X11Desktop.h"
#include "platform/x11/XTestWindows.h"
#include "ui/qt/common/Twips.h"

namespace korvalen::ui {
namespace {

using platform::MsgBoxAnswer;
using platform::MsgBoxButtons;
using ::testing::ElementsAre;

// The page as the program shows it: on the main window, its tab chosen.
struct AppWatchPage : qtforms::QtPage {
    AppWatchPage(Program& program, std::nullptr_t) : QtPage(program, "appF", 2) {}
    // The handlers forward to the form, so tests call them directly without mouse events; the
    // widgets are found by object name.
    forms::AppWatchPage& form() { return main.form.appWatchPage(); }
    void cmdRefresh_Click() { form().cmdRefresh_Click(); }
    void lstOpenWindows_Click() { form().lstOpenWindows_Click(); }
    void cmdActivate_Click() { form().cmdActivate_Click(); }
    void Command4_Click() { form().Command4_Click(); }
    // Default member initializers run after the QtPage base is built, so main already holds the
    // widgets looked up here.
    QLineEdit* txtTitle = main.find<QLineEdit>("txtTitle");
    QPushButton* cmdRefresh = main.find<QPushButton>("cmdRefresh");
    QPushButton* cmdActivate = main.find<QPushButton>("cmdActivate");
    QPushButton* Command4 = main.find<QPushButton>("Command4");
    ui::ListBox* lstOpenWindows = main.find<ui::ListBox>("lstOpenWindows");
    QLabel* lblClassName = main.find<QLabel>("lblClassName");
    QLabel* lblCount = main.find<QLabel>("lblCount");
    QLabel* lblProcessID = main.find<QLabel>("lblProcessID");
};

// Reads each row's text through the list's model, top row first.
QStringList entries(const AppWatchPage& page) {
    QStringList list;
    for (int k = 0; k < page.lstOpenWindows->count(); ++k)
        list << page.lstOpenWindows->model()->index(k, 0).data().toString();
    return list;
}

// Sets the current row and then calls the click handler, as a user's click would do both.
void click(AppWatchPage& page, int row) {
    page.lstOpenWindows->setCurrentRow(row);
    page.lstOpenWindows_Click();
}

// The page over the real desktop of the Xvfb server the test runs under.
class AppWatchPageTest : public ::testing::Test {
protected:
    // Only windows still present are destroyed, since some tests destroy their own.
    ~AppWatchPageTest() override {
        for (Window w : made) {
            if (x.exists(w)) x.destroy(w);
        }
    }
    // A pid of 0 leaves the window's pid property unset; each window is recorded in made in order
    // of creation.
    Window window(const std::string& title, const std::string& cls = "KorvalenTest", unsigned long pid = 0) {
        xtest::WindowProps s;
        s.wmName = title;
        s.wmClass = cls;
        if (pid != 0) s.pid = pid;
        made.push_back(x.make(s));
        return made.back();
    }

    xtest::XClient x;
    platform::x11::X11Desktop desktop;
    fakes::TestProgram t;
    // Every service comes from TestProgram's fakes except the desktop, the real X11Desktop; x,
    // desktop and t are declared first, so they are built before program and page use them.
    Program program{Services{t.runtime, t.events, t.files, t.profile, t.dialogs, t.registry, desktop, t.media}};
    AppWatchPage page{program, nullptr};
    std::vector<Window> made;
};

TEST_F(AppWatchPageTest, StartsWithItsControlsAndAnEmptyList) {
    EXPECT_EQ(page.objectName(), "appF");
    EXPECT_EQ(page.title(), "Application Watcher - What's running that you can't \"see\"?");
    // Geometry is given in twips and converted by twipsRect.
    EXPECT_EQ(page.geometry(), twipsRect(120, 360, 5055, 3375));

    struct Control {
        const char* name;
        QString text;
        QRect geometry;
    };
    const std::vector<Control> controls = {
        {"txtTitle", "Enter Window Title Here!", twipsRect(120, 240, 4020, 285)},
        {"cmdRefresh", "&Refresh", twipsRect(4200, 240, 840, 300)},
        {"cmdActivate", "&Activate", twipsRect(4200, 1080, 840, 300)},
        {"Command4", "Close App", twipsRect(4200, 1800, 855, 315)},
        {"lstOpenWindows", "", twipsRect(120, 600, 4020, 1620)},
        {"lblClassName", "", twipsRect(45, 2280, 5625, 195)},
        {"lblCount", "", twipsRect(45, 2640, 5625, 195)},
        {"lblProcessID", "", twipsRect(120, 2880, 1860, 225)},
    };
    for (const auto& c : controls) {
        auto* w = page.findChild<QWidget*>(QString::fromLatin1(c.name));
        ASSERT_NE(w, nullptr) << c.name;
        EXPECT_EQ(w->geometry(), c.geometry) << c.name;
        QString shown;
        // The text is read from whichever widget type matches; the list matches none, so its
        // expected text is empty.
        if (auto* e = qobject_cast<QLineEdit*>(w)) shown = e->text();
        if (auto* b = qobject_cast<QPushButton*>(w)) shown = b->text();
        if (auto* l = qobject_cast<QLabel*>(w)) shown = l->text();
        EXPECT_EQ(shown, c.text) << c.name;
    }
    EXPECT_EQ(page.lstOpenWindows->count(), 0);
}

TEST_F(AppWatchPageTest, RefreshListsTitledWindowsTopmostFirstWithTheirCount) {
    window("Spreadsheet");
    window("");
    window("Mail");
    window("Mail");
    window("Terminal");

    page.cmdRefresh_Click();
    // The untitled window is skipped, the two "Mail" windows give one entry, and the last window
    // made comes first; the count label counts entries, not windows.
    EXPECT_EQ(entries(page), QStringList({"Terminal", "Mail", "Spreadsheet"}));
    EXPECT_EQ(page.lblCount->text(), "3 open Windows.");

    click(page, 1);
    x.destroy(made[0]);
    page.cmdRefresh_Click();
    EXPECT_EQ(entries(page), QStringList({"Terminal", "Mail"}));
    EXPECT_EQ(page.lblCount->text(), "2 open Windows.");
    // A refresh after a click leaves no entry selected.
    EXPECT_TRUE(page.lstOpenWindows->selectionModel()->selectedIndexes().isEmpty());
}

TEST_F(AppWatchPageTest, ListClickShowsClassAndProcessIdOrNotFound) {
    window("Calculator", "CalcClass", 3131);
    window("Soon gone");
    page.cmdRefresh_Click();

    click(page, 1);
    EXPECT_EQ(page.txtTitle->text(), "Calculator");
    EXPECT_EQ(page.lblClassName->text(), "Class Name: CalcClass");
    EXPECT_EQ(page.lblProcessID->text(), "ProcessID: 3131");

    x.destroy(made[1]);
    // The entry of a destroyed window still copies its title into the text box, but the lookup
    // fails: "Window Not Found!!!" and a process id of 0.
    click(page, 0);
    EXPECT_EQ(page.txtTitle->text(), "Soon gone");
    EXPECT_EQ(page.lblClassName->text(), "Window Not Found!!!");
    EXPECT_EQ(page.lblProcessID->text(), "ProcessID: 0");

    // The not-found text names no class: a window of that title that appears again stays where it is.
    const Window again = window("Soon gone");
    XLowerWindow(x.display, again);
    XSync(x.display, False);
    const auto before = x.topLevels();
    page.cmdActivate_Click();
    // The lowered window keeps its place in the stacking order, so Activate raised nothing.
    EXPECT_EQ(x.topLevels(), before);
}

TEST_F(AppWatchPageTest, TitlesAlikeAreListedOnceAndTheLookupIgnoresCase) {
    window("TWIN", "Shouty");
    window("Twin", "Quiet");
    window("Twin", "Quiet");
    page.cmdRefresh_Click();
    // Titles differing only in case both stay listed, the last made first.
    EXPECT_EQ(entries(page), QStringList({"Twin", "TWIN"}));
    EXPECT_EQ(page.lblCount->text(), "2 open Windows.");

    click(page, 1);
    EXPECT_EQ(page.txtTitle->text(), "TWIN");
    // Clicking "TWIN" reports a "Quiet" window, which a lookup ignoring case finds before the
    // "Shouty" one.
    EXPECT_EQ(page.lblClassName->text(), "Class Name: Quiet");
}

TEST_F(AppWatchPageTest, ActivateBeforeAnyClickLooksUpTheTrimmedTypedTitle) {
    const Window target = window("Target window");
    window("On top");
    const auto before = x.topLevels();

    // Before any click, Activate looks up the text box's text, here the default text.
    page.cmdActivate_Click();  // "Enter Window Title Here!" names no window
    EXPECT_EQ(x.topLevels(), before);

    page.txtTitle->setText("  target WINDOW ");
    page.cmdActivate_Click();
    // The typed text is trimmed and looked up ignoring case, and the match is raised to the front.
    EXPECT_EQ(x.topLevels().front(), target);
}

TEST_F(AppWatchPageTest, AfterAClickActivateAndCloseActOnTheSelectedEntry) {
    window("Selected", "Chosen");
    window("Typed");
    xtest::ClosingClient closer("Closes politely", false, 200);
    page.cmdRefresh_Click();
    ASSERT_EQ(entries(page), QStringList({"Closes politely", "Typed", "Selected"}));

    click(page, 2);
    page.txtTitle->setText("Typed");
    page.cmdActivate_Click();
    // After a click, Activate raises the selected entry's window and ignores the typed title.
    EXPECT_EQ(x.topLevels().front(), made[0]);

    click(page, 0);
    EXPECT_EQ(page.lblClassName->text(), "Class Name: KorvalenCloser");
    page.txtTitle->setText("  anything typed ");
    t.dialogs.answers = {MsgBoxAnswer::Yes};
    page.Command4_Click();

    ASSERT_EQ(t.dialogs.shown.size(), 1u);
    EXPECT_EQ(t.dialogs.shown[0].text,
              "Are you sure you want to close   anything typed (" + std::to_string(closer.top()) + ")");
    EXPECT_EQ(t.dialogs.shown[0].buttons, MsgBoxButtons::YesNo);
    // Closed before the list was refreshed.
    EXPECT_TRUE(closer.closed());
    // The list is refreshed after the close and shows the remaining windows.
    EXPECT_EQ(entries(page), QStringList({"Selected", "Typed"}));
    EXPECT_EQ(page.lblCount->text(), "2 open Windows.");
}

// A window that asks its user before closing: the page stays usable while it asks (a second Close
// App is refused meanwhile) and refreshes the list only once the window has gone.
TEST_F(AppWatchPageTest, CloseOfAWindowThatAsksFirstRefreshesOnceItHasGone) {
    xtest::AskingClient asker("Asks first");
    window("Stays");
    // The desktop yields to t.events while it waits for a window to go, which lets onYield below
    // act during that wait.
    desktop.yieldWhileWaiting(t.events);
    page.cmdRefresh_Click();
    ASSERT_EQ(entries(page), QStringList({"Stays", "Asks first"}));
    click(page, 1);
    // Two Yes answers are queued so that a second Close App, had it been let through, would have
    // shown a second box.
    t.dialogs.answers = {MsgBoxAnswer::Yes, MsgBoxAnswer::Yes};
    int yieldsWhileAsking = 0;
    t.events.onYield = [&](int) {
        if (!asker.asking()) return;
        if (++yieldsWhileAsking == 1) page.Command4_Click();
        // The user thinks for a while before answering.
        if (yieldsWhileAsking == 40) asker.answer(true);
    };
    page.Command4_Click();
    t.events.onYield = nullptr;
    EXPECT_EQ(t.dialogs.shown.size(), 1u);
    EXPECT_TRUE(asker.closed());
    EXPECT_EQ(entries(page), QStringList({"Stays"}));
    EXPECT_EQ(page.lblCount->text(), "1 open Windows.");
}

TEST_F(AppWatchPageTest, CloseAnsweredNoClosesNothingButRefreshes) {
    xtest::ClosingClient closer("Stays open");
    page.cmdRefresh_Click();
    click(page, 0);
    window("Opened later");

    t.dialogs.answers = {MsgBoxAnswer::No};
    page.Command4_Click();
    EXPECT_FALSE(closer.closed());
    // Answered No, the window stays, yet the list is refreshed, now with the window opened after
    // the first refresh, and no entry is selected.
    EXPECT_TRUE(x.exists(closer.top()));
    EXPECT_EQ(entries(page), QStringList({"Opened later", "Stays open"}));
    EXPECT_TRUE(page.lstOpenWindows->selectionModel()->selectedIndexes().isEmpty());
}

TEST_F(AppWatchPageTest, CloseWithoutATargetStillAsksAndClosesNothing) {
    xtest::ClosingClient closer("Innocent bystander");
    t.dialogs.answers = {MsgBoxAnswer::Yes};
    page.Command4_Click();
    // With no entry chosen, the prompt names the default text with an id of 0 and no space before
    // it.
    EXPECT_THAT(t.dialogs.texts(), ElementsAre("Are you sure you want to close Enter Window Title Here!(0)"));
    EXPECT_FALSE(closer.closed());
    EXPECT_EQ(entries(page), QStringList({"Innocent bystander"}));
    EXPECT_EQ(page.lblCount->text(), "1 open Windows.");
}

TEST_F(AppWatchPageTest, ButtonsAndListAreWiredToTheirHandlers) {
    window("Wired window", "WiredClass", 77);
    page.show();
    // Real mouse clicks through QTest check the signal wiring, which needs the window shown and
    // exposed first.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(page.main.window));

    QTest::mouseClick(page.cmdRefresh, Qt::LeftButton);
    ASSERT_EQ(entries(page), QStringList({"Wired window"}));

    auto* list = page.lstOpenWindows;
    const QRect itemRect = list->visualRect(list->model()->index(0, 0));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, itemRect.center());
    EXPECT_EQ(page.lblClassName->text(), "Class Name: WiredClass");
    EXPECT_EQ(page.lblProcessID->text(), "ProcessID: 77");

    t.dialogs.answers = {MsgBoxAnswer::No};
    QTest::mouseClick(page.Command4, Qt::LeftButton);
    EXPECT_EQ(t.dialogs.shown.size(), 1u);
}

TEST_F(AppWatchPageTest, PictureOfThePageListingRealWindows) {
    window("Spreadsheet - budget.ods", "Spreadsheet", 2001);
    window("Inbox (3) - Mail", "Mail", 2002);
    xtest::WindowProps s;
    // A window titled only through netWmName, given as UTF-8 bytes.
    s.netWmName =
        "Pr\xC3\xA9"
        "f\xC3\xA9rences";
    s.wmClass = "Settings";
    s.pid = 2003;
    made.push_back(x.make(s));
    window("Hidden tray helper", "TrayHelper", 2004);
    // The unmapped window still counts among the four entries.
    XUnmapWindow(x.display, made.back());
    XSync(x.display, False);

    page.cmdRefresh_Click();
    click(page, 1);
    EXPECT_EQ(page.lblCount->text(), "4 open Windows.");
    EXPECT_EQ(page.lblClassName->text(), "Class Name: Settings");
    const QString path = QStringLiteral(KORVALEN_TEST_OUTPUT_DIR "/AppWatchPage.png");
    // Saves a picture of the page to the test output folder.
    EXPECT_TRUE(page.grab().save(path));
}

// Recorded lookups show what the buttons ask the desktop for.
TEST(AppWatchPageLookups, AfterNoTheSelectionIsGoneAndActivateLooksForAnEmptyTitle) {
    fakes::TestProgram t;
    t.desktop.add("Notes", "NotesClass", 5);
    // The untitled window shares the class of "Notes"; the refresh lists only "Notes", so row 0 is
    // "Notes".
    const auto untitled = t.desktop.add("", "NotesClass", 6);
    AppWatchPage page(t.program, nullptr);
    page.cmdRefresh_Click();
    click(page, 0);

    t.dialogs.answers = {MsgBoxAnswer::No};
    page.Command4_Click();
    // Answering No sends no message to any window.
    ASSERT_TRUE(t.desktop.messages.empty());

    t.desktop.finds.clear();
    page.cmdActivate_Click();
    ASSERT_EQ(t.desktop.finds.size(), 1u);
    EXPECT_EQ(t.desktop.finds[0].className, "NotesClass");
    EXPECT_EQ(t.desktop.finds[0].windowName, "");
    // Activate then searches by the class "NotesClass" with an empty title and raises the untitled
    // window.
    EXPECT_THAT(t.desktop.raised, ElementsAre(untitled));
}

// Tabbing into the list makes its first entry current; only a selection the user makes chooses.
TEST(AppWatchPageFocus, TheFocusAloneChoosesNoEntryTheArrowKeysDo) {
    fakes::TestProgram t;
    t.desktop.add("Notes", "NotesClass", 5);
    t.desktop.add("Mail", "MailClass", 6);
    AppWatchPage page(t.program, nullptr);
    page.show();
    // The window must be active for the focus change and key press below to reach the list.
    QApplication::setActiveWindow(page.main.window);
    ASSERT_TRUE(QTest::qWaitForWindowActive(page.main.window));
    page.cmdRefresh_Click();
    page.txtTitle->setText("Typed title");

    page.lstOpenWindows->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(page.lstOpenWindows->hasFocus());
    // Focus alone fills neither the text box nor the labels.
    EXPECT_EQ(page.txtTitle->text(), "Typed title");
    EXPECT_EQ(page.lblClassName->text(), "");
    EXPECT_EQ(page.lblProcessID->text(), "");

    QTest::keyClick(page.lstOpenWindows, Qt::Key_Down);
    const QString chosen = page.lstOpenWindows->currentIndex().data().toString();
    EXPECT_EQ(page.txtTitle->text(), chosen);
    // The fake's class names are the titles with "Class" appended, so the expected label is built
    // from the chosen entry.
    EXPECT_EQ(page.lblClassName->text(), "Class Name: " + chosen + "Class");
}

}  // namespace
}  // namespace korvalen::ui
