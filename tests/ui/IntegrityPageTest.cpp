/*
 * Exercises the integrity page of the main window: each test button scans a system folder for one
 * file type and lists every file as Saved when it has no record yet, or as Passed when its record
 * matches, while Stop ends a scan early. The fixture builds a program over fakes and opens and
 * loads the database before the page is built. A wrapper then exposes the page's controls by name
 * and its handlers for direct calls. Yields during a scan are the hook: tests set onYield to press
 * buttons mid-scan and look at state, and one test swaps in a clocked Qt event loop.
 */
#include <QProgressBar>

#include "QtForms.h"

#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QWindow>
#include <gtest/gtest.h>

#include "app/Scrambler.h"
#include "fakes/FakeGateView.h"
#include "fakes/TestProgram.h"
#include "integrity/checker/IntegrityFixtures.h"
#include "integrity/IntegrityBuild.h"
#include "integrity/IntegrityDatabase.h"
#include "integrity/IntegrityScan.h"
#include "integrity/clsCRC.h"
#include "platform/ProfileWriterBatching.h"
#include "ui/qt/common/ListBox.h"
#include "ui/qt/common/QtDialogs.h"
#include "ui/qt/common/Twips.h"

namespace korvalen::ui {
namespace {

using korvalen::testing::kDb;
using korvalen::testing::kSys;
using korvalen::testing::recordOf;

using NullGate = fakes::FakeGateView;

template <typename Page>
QStringList entries(const Page& page) {
    QStringList list;
    for (int k = 0; k < page.List1->count(); ++k) list << page.List1->model()->index(k, 0).data().toString();
    return list;
}

// The page in a window of its own, over fakes, with the database's records held per scan as the
// program does.
class IntegrityPageTest : public ::testing::Test {
protected:
    IntegrityPageTest() {
        program.state.IntegrityFile = kDb;
        // Two DLLs and one DRV, so the DLL test finds 2, the driver test 1, and the other two
        // tests none.
        t.files.addFolder(kSys);
        t.files.addFile(kSys + "A.DLL", "a");
        t.files.addFile(kSys + "B.DLL", "b");
        t.files.addFile(kSys + "C.DRV", "c");
        // OpenIntegrityFile needs a gate view; this one has no window.
        NullGate gate;
        OpenIntegrityFile(program, gate);
        LoadIntegrityFile(program, kDb);
        window.setWindowTitle(QStringLiteral("Korvalen"));
    }

    fakes::TestProgram t;
    // The program writes its profile through this writer over the fake profile and files; the
    // tests below see records reach the database file at the end of a scan or at a Stop.
    platform::BatchingProfileWriter batching{t.profile, t.files};
    Program program{Services{t.runtime, t.events, t.files, batching, t.dialogs, t.registry, t.desktop, t.media}};
    struct Page : qtforms::QtPage {
        // Builds the main window and shows the page named "intF"; the forwarded handlers reach the
        // real page, so tests can call them without a click.
        explicit Page(Program& program) : QtPage(program, "intF", 4) {}
        void Command6_Click() { main.form.integrityPage().Command6_Click(); }
        void Command7_Click() { main.form.integrityPage().Command7_Click(); }
        void Command8_Click() { main.form.integrityPage().Command8_Click(); }
        bool scanRunning() const { return main.form.integrityPage().scanRunning(); }
        // Each control is looked up once by object name when the wrapper is built.
        ui::ListBox* List1 = main.find<ui::ListBox>("List1");
        QLabel* Label5 = main.find<QLabel>("Label5");
        QLabel* Label8 = main.find<QLabel>("Label8");
        QLabel* Label4 = main.find<QLabel>("Label4");
        QPushButton* Command5 = main.find<QPushButton>("Command5");
        QPushButton* Command6 = main.find<QPushButton>("Command6");
        QPushButton* Command7 = main.find<QPushButton>("Command7");
        QPushButton* Command8 = main.find<QPushButton>("Command8");
        QPushButton* Command9 = main.find<QPushButton>("Command9");
        QProgressBar* pb1 = main.find<QProgressBar>("pb1");
    } page{program};
    // The top-level window holding the page; its title is reset when a scan ends or stops.
    QWidget& window = *page.main.window;
};

TEST_F(IntegrityPageTest, ControlsAsLaidOut) {
    EXPECT_EQ(page.objectName(), "intF");
    EXPECT_EQ(page.title(), "Integrity Checker - Advanced File Security Checker");
    // Geometries are given in twips and converted by twipsRect.
    EXPECT_EQ(page.geometry(), twipsRect(120, 360, 5055, 3375));
    const struct {
        const char* name;
        const char* caption;
        QRect geometry;
    } controls[] = {
        {"Label5", "Time Taken: 000 Minutes", twipsRect(3000, 240, 1935, 255)},
        {"Command5", "Dynamic Linked Library  File Test (DLL)", twipsRect(3000, 480, 1935, 495)},
        {"Command6", "Driver File Test (Drv)", twipsRect(3000, 1080, 1935, 375)},
        {"Command7", "System File Test (386, Sys)", twipsRect(3000, 1560, 1935, 495)},
        {"Command8", "ActiveX File Test (OCX)", twipsRect(3000, 2160, 1935, 495)},
        {"Command9", "Stop", twipsRect(4320, 3000, 615, 255)},
        {"Label7", "<- Total Progress", twipsRect(3000, 3060, 1935, 255)},
    };
    for (const auto& c : controls) {
        SCOPED_TRACE(c.name);
        auto* w = page.findChild<QWidget*>(QString::fromLatin1(c.name));
        ASSERT_NE(w, nullptr);
        EXPECT_EQ(w->geometry(), c.geometry);
        if (auto* b = qobject_cast<QPushButton*>(w)) {
            EXPECT_EQ(b->text(), c.caption);
        } else {
            // Every non-button entry in the table is a label.
            EXPECT_EQ(qobject_cast<QLabel*>(w)->text(), c.caption);
        }
    }
    EXPECT_EQ(page.List1->geometry(), twipsRect(120, 240, 2895, 2400));
    EXPECT_EQ(page.List1->count(), 0);
    EXPECT_EQ(page.Label8->geometry(), twipsRect(120, 2640, 4815, 255));
    EXPECT_FALSE(page.Label8->text().isEmpty());
    EXPECT_EQ(page.Label4->text(), "");
    // Label4 is empty, so only its position is fixed and its width must fit its size hint.
    EXPECT_EQ(page.Label4->pos(), twipsRect(120, 2880, 0, 0).topLeft());
    EXPECT_GE(page.Label4->width(), page.Label4->sizeHint().width());
    EXPECT_EQ(page.pb1->geometry(), twipsRect(120, 3120, 2655, 135));
    EXPECT_EQ(page.pb1->minimum(), 0);
    EXPECT_EQ(page.pb1->maximum(), 100);
    EXPECT_EQ(page.pb1->value(), 0);
}

TEST_F(IntegrityPageTest, EachTestSavesThenPasses) {
    page.Command5->click();
    // No records exist yet, so both DLLs are Saved; the title with a capital "To" marks a scan
    // that ran to its end.
    EXPECT_EQ(entries(page), (QStringList{"2 system files found", "A.DLL -> Saved", "B.DLL -> Saved"}));
    EXPECT_EQ(window.windowTitle(), "Welcome To Korvalen");
    EXPECT_EQ(page.Label4->text(), "Done Integrity Check!");
    EXPECT_EQ(page.Label5->text(), "Time Taken: 0 Minutes");
    // The bar's maximum becomes the file count, here 2, and ends full.
    EXPECT_EQ(page.pb1->maximum(), 2);
    EXPECT_EQ(page.pb1->value(), 2);
    EXPECT_TRUE(page.pb1->updatesEnabled());                               // held only while each value is set
    EXPECT_EQ(GetIntegrityValue(program, "B.DLL", "DLL"), recordOf("b"));  // reloaded after the scan

    page.Command5->click();
    // The records saved by the first scan now exist, so the same files pass.
    EXPECT_EQ(entries(page), (QStringList{"2 system files found", "A.DLL -> Passed", "B.DLL -> Passed"}));
    page.Command6->click();
    EXPECT_EQ(entries(page), (QStringList{"1 system files found", "C.DRV -> Saved"}));
    page.Command7->click();
    EXPECT_EQ(entries(page), (QStringList{"0 system files found"}));
    page.Command8->click();
    EXPECT_EQ(entries(page), (QStringList{"0 system files found"}));
}

TEST_F(IntegrityPageTest, RecordsThatCannotBeWrittenAreOwnedUpAfterTheScan) {
    // The folder is made read-only after the load: the scan still lists Saved, then one dialog
    // names the database and no record is stored.
    t.dialogs.shown.clear();
    t.files.makeReadOnlyFolder("C:\\Korvalen");
    page.Command5->click();
    EXPECT_EQ(entries(page), (QStringList{"2 system files found", "A.DLL -> Saved", "B.DLL -> Saved"}));
    ASSERT_EQ(t.dialogs.shown.size(), 1u);
    EXPECT_NE(t.dialogs.shown[0].text.find(kDb), std::string::npos);
    EXPECT_EQ(GetIntegrityValue(program, "A.DLL", "DLL"), "NULL");
}

TEST_F(IntegrityPageTest, TestButtonsAreIgnoredWhileAScanRuns) {
    int nested = 0;
    t.events.onYield = [&](int) {
        // True on the fourth yield, when all four test buttons are pressed mid-scan; the listing
        // equals a single DLL scan, so none of them started another.
        if (nested++ == 3) {
            page.Command6_Click();
            page.Command5->click();
            page.Command8_Click();
            page.Command7_Click();
        }
    };
    page.Command5->click();
    EXPECT_EQ(entries(page), (QStringList{"2 system files found", "A.DLL -> Saved", "B.DLL -> Saved"}));
    EXPECT_FALSE(page.scanRunning());
    t.events.onYield = nullptr;
    page.Command6->click();  // free again once the scan has finished
    EXPECT_EQ(entries(page), (QStringList{"1 system files found", "C.DRV -> Saved"}));
}

TEST_F(IntegrityPageTest, StopDuringAScanKeepsItsLinesAndRecords) {
    page.Label5->setText(QStringLiteral("Time Taken: 3 Minutes"));
    std::string seen;
    t.events.onYield = [&](int) {
        // Label4 shows the file in progress; the flag check makes Stop be pressed only once.
        if (page.Label4->text() == "B.DLL" && !program.state.StopRequested) {
            page.Command9->click();
            // The stop put the records saved so far into the file and read it back.
            seen = GetIntegrityValue(program, "A.DLL", "DLL");
        }
    };
    page.Command5->click();
    EXPECT_EQ(seen, recordOf("a"));
    // A was saved before the Stop and B never was; the lowercase "to" title and the untouched time
    // label show a stopped scan.
    EXPECT_EQ(entries(page), (QStringList{"2 system files found", "A.DLL -> Saved"}));
    EXPECT_EQ(window.windowTitle(), "Welcome to Korvalen");
    EXPECT_EQ(page.Label5->text(), "Time Taken: 3 Minutes");
    EXPECT_EQ(GetIntegrityValue(program, "B.DLL", "DLL"), "NULL");
    EXPECT_NE(t.files.content(kDb)->find("A.DLL=" + recordOf("a") + "*E"), std::string::npos);
}

TEST_F(IntegrityPageTest, StopWhileIdleThenATestScansNormally) {
    // The file is changed after the load; an idle Stop reloads it, so A's record is now seen.
    t.files.addFile(kDb, "[DLL]\r\nA.DLL=" + recordOf("a") + "*E\r\n");  // changed behind the copy
    page.Command9->click();
    EXPECT_TRUE(program.state.StopRequested);
    EXPECT_EQ(window.windowTitle(), "Welcome to Korvalen");
    EXPECT_EQ(GetIntegrityValue(program, "A.DLL", "DLL"), recordOf("a"));  // reloaded

    page.Command5->click();
    // A new scan clears the stop flag, then A passes against the reloaded record and B is saved.
    EXPECT_FALSE(program.state.StopRequested);
    EXPECT_EQ(entries(page), (QStringList{"2 system files found", "A.DLL -> Passed", "B.DLL -> Saved"}));
}

// The Qt yield looks at the event queue once per frame of its clock, not at every call: a Stop
// waiting in the queue gets through once the clock has moved a frame, and not before.
TEST_F(IntegrityPageTest, AYieldThatLooksOncePerFrameStillLetsStopThrough) {
    // Forty more DLLs make 42 in all, enough that an early Stop shows in the line count.
    for (int i = 0; i < 40; ++i) t.files.addFile(kSys + "F" + std::to_string(i) + ".DLL", "f");
    std::int64_t now = 0;
    std::int64_t step = 0;
    // Each call advances the clock by step, so step 0 holds it still.
    QtEventLoop clocked([&] { return now += step; });
    Program timed{Services{t.runtime, clocked, t.files, batching, t.dialogs, t.registry, t.desktop, t.media}};
    timed.state.IntegrityFile = kDb;
    LoadIntegrityFile(timed, kDb);
    Page timedPage{timed};

    // A clock that stands still: the queue is never looked at, and the scan runs to its end.
    QMetaObject::invokeMethod(timedPage.Command9, &QPushButton::click, Qt::QueuedConnection);
    timedPage.Command5->click();
    // One header line plus all 42 files: nothing stopped the scan.
    EXPECT_EQ(entries(timedPage).size(), 1 + 42);
    EXPECT_EQ(timedPage.main.window->windowTitle(), "Welcome To Korvalen");
    QCoreApplication::processEvents();  // the Stop, once the scan is over
    EXPECT_TRUE(timed.state.StopRequested);

    // A millisecond a call: the Stop is seen within a frame's worth of calls.
    step = 1'000'000;
    QMetaObject::invokeMethod(timedPage.Command9, &QPushButton::click, Qt::QueuedConnection);
    timedPage.Command5->click();
    const auto lines = entries(timedPage);
    EXPECT_GE(lines.size(), 1);
    // Fewer than 10 lines means the Stop was seen after only a few files.
    EXPECT_LT(lines.size(), 10);
    EXPECT_EQ(timedPage.main.window->windowTitle(), "Welcome to Korvalen");
    EXPECT_TRUE(timed.state.StopRequested);
}

// True when the picture holds something darker than the list's white: the text of a line.
bool showsText(const QImage& picture) {
    for (int y = 0; y < picture.height(); ++y) {
        for (int x = 0; x < picture.width(); ++x) {
            // Any pixel with a grey level below 128 counts as dark.
            if (qGray(picture.pixel(x, y)) < 128) return true;
        }
    }
    return false;
}

TEST_F(IntegrityPageTest, LinesArePaintedWhileTheScanRuns) {
    // Sized to the page's bottom-right corner plus one, so the whole page is inside the window.
    window.resize(page.geometry().bottomRight().x() + 1, page.geometry().bottomRight().y() + 1);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    // These yields process no events, so nothing lays the new lines out before a paint at a yield.
    bool painted = false;
    t.events.onYield = [&](int) {
        // Checked once the list holds the header and the first file; the flag keeps the first
        // result.
        if (page.List1->count() == 2 && !painted) painted = showsText(page.List1->viewport()->grab().toImage());
    };
    page.Command5->click();
    EXPECT_TRUE(painted);
}

TEST_F(IntegrityPageTest, StopTakesAClickAtItsCentre) {
    window.resize(page.geometry().bottomRight().x() + 1, page.geometry().bottomRight().y() + 1);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    // Sent to the window, the click goes to whatever control is on top at that point.
    const QPoint centre = page.Command9->mapTo(&window, page.Command9->rect().center());
    QTest::mouseClick(window.windowHandle(), Qt::LeftButton, {}, centre);
    EXPECT_TRUE(program.state.StopRequested);
    EXPECT_EQ(window.windowTitle(), "Welcome to Korvalen");
}

}  // namespace
}  // namespace korvalen::ui
