/*
 * Drives the registry-watcher page through its Qt widgets and checks the lines its Refresh button
 * lists from the auto-start keys of the machine and user hives. The keys are read either from hive
 * data on disk through HiveRegistry or from the fake registry of TestProgram. Each test builds a
 * Program and wraps it in RegPage to reach Command1, List2 and Text4 on the main window. It clicks
 * Refresh, then compares every List2 line both as stored Windows-1252 bytes and as the text Qt
 * shows. The event fake counts the yields the listing makes and runs a hook at each one, so tests
 * can click again or delete the page while a listing is under way. Tests also check the dialogs
 * shown, the keys left open, and which line a click or key copies into Text4.
 */
#include <QApplication>
#include <QCoreApplication>
#include <QFontInfo>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <stdexcept>

#include "fakes/TestProgram.h"
#include "platform/linux/registry/HiveRegistry.h"
#include "ui/qt/common/ListBox.h"
#include "ui/qt/common/Fonts.h"
#include "ui/qt/common/QtText.h"
#include "ui/qt/common/Twips.h"
#include "QtForms.h"

using namespace korvalen;

namespace {

// Root of the hive data sets; each test picks a subdirectory such as full or no-runservices and
// hands it to HiveRegistry as its prefix.
const std::filesystem::path kData = KORVALEN_REGISTRY_DATA;
// Base path shared by every key the page lists; the others are formed by appending Once, OnceEx,
// Services or ServicesOnce.
const std::string kRun = "Software\\Microsoft\\Windows\\CurrentVersion\\Run";

// The listing of tests/data/registry/full, line for line.
std::vector<std::string> fullListing() {
    // A run of 273 x characters makes the Long value's path, so the listing must carry a very long
    // line whole, and the line after it must still follow as it is.
    const std::string longPath = "C:\\Program Files\\Long\\" + std::string(273, 'x') + ".exe";
    // Each machine section starts with a two-space spacer, each user section with a one-space
    // spacer, and a single empty line separates the two hives. Some value types show as
    // value_type=N, the binary Blob as hex bytes each followed by a space, and empty values as ().
    return {
        "<----------HKEY LOCAL MACHINE---------->",
        "  ",
        "|--Loaded in RUN--|",
        " (C:\\Windows\\autorun.exe)",
        "Updater (\"C:\\Program Files\\Updater\\upd.exe\" /silent)",
        "PathExpand (value_type=2)",
        "Flags (value_type=4)",
        "Blob (0A FF )",
        "Caf\xe9 (C:\\Caf\xe9\\menu \x80.exe)",
        "Long (" + longPath + ")",
        "After Long (after.exe)",
        "Quote \"q\" [b] \\ back (q.exe)",
        "Greek (???.exe)",
        "EmptyText ()",
        "EmptyBin ()",
        "Multi (value_type=7)",
        "Wrapped (value_type=2)",
        "  ",
        "|--Loaded in RUN ONCE--|",
        "  ",
        "|--Loaded in RUN ONCE EX--|",
        "Title (Setup)",
        "  ",
        "|--Loaded in RUN SERVICES--|",
        "Svc (svc.exe -service)",
        "  ",
        "|--Loaded in RUN SERVICES ONCE--|",
        "OnceSvc (ok)",
        "",
        "<----------HKEY CURRENT USER---------->",
        " ",
        "|--Loaded in RUN--|",
        "UserApp (C:\\users\\me\\app.exe)",
        " ",
        "|--Loaded in RUN ONCE--|",
        "Cleanup (cmd /c del \"%TEMP%\\x.tmp\")",
    };
}
// Counts the value lines in fullListing: 14 under the machine Run key, one each under RunOnceEx,
// RunServices and RunServicesOnce, and one under each user key, so 14 + 3 + 2 = 19.
constexpr int kFullValueLines = 19;

// The page as the program shows it: on the main window, its tab chosen.
struct RegPage : qtforms::QtPage {
    // Builds the page on a new main window; its object name regF is what LayoutAndEmptyStart
    // expects of objectName().
    explicit RegPage(Program& program) : QtPage(program, "regF", 3) {}
    // Calls the form's handler directly, bypassing the button's signal, so a test can run a
    // listing without a widget click.
    void Command1_Click() { main.form.regWatchPage().Command1_Click(); }
    // The lines of List2 in Windows-1252, as they were added.
    std::string lineAt(int row) { return main.form.window().control<forms::ListBox>("List2").list(row); }
    // Counts the rows of the Qt widget, so lines() walks exactly the rows that are shown.
    int lineCount() const { return List2->count(); }
    // Widgets are looked up by object name when the page is built; main, a member of the QtPage
    // base, is already constructed by then.
    QPushButton* Command1 = main.find<QPushButton>("Command1");
    ui::ListBox* List2 = main.find<ui::ListBox>("List2");
    QLineEdit* Text4 = main.find<QLineEdit>("Text4");
};

// Returns every List2 line as stored bytes and checks, row by row, that the Qt model shows the
// same text after fromQString; a mismatch is reported with its row but does not stop the
// collection.
std::vector<std::string> lines(RegPage& page) {
    std::vector<std::string> out;
    for (int row = 0; row < page.lineCount(); ++row) {
        out.push_back(page.lineAt(row));
        // What the list shows is the same text.
        EXPECT_EQ(ui::fromQString(page.List2->model()->index(row, 0).data().toString()), out.back()) << row;
    }
    return out;
}

// The test program with the environment's registry in place of the fake.
struct HiveProgram {
    // Members are built in declaration order, t first and program last, so program can take
    // references to services of both t and hives.
    explicit HiveProgram(const std::filesystem::path& prefix) : hives(prefix) {}
    fakes::TestProgram t;
    platform::hive::HiveRegistry hives;
    // Every service comes from the test program except the registry, which is read from the hive
    // files.
    Program program{Services{t.runtime, t.events, t.files, t.profile, t.dialogs, hives, t.desktop, t.media}};
};

TEST(RegWatchPage, LayoutAndEmptyStart) {
    HiveProgram p(kData / "full");
    RegPage page(p.program);
    EXPECT_EQ(page.objectName(), "regF");
    EXPECT_EQ(page.title(), "Registry Watcher - What's being loaded behind your back?");
    // Rectangles are written in twips and converted with twipsRect, the same conversion the page's
    // geometry is compared against.
    EXPECT_EQ(page.geometry(), ui::twipsRect(120, 360, 5055, 3375));
    EXPECT_EQ(page.Command1->objectName(), "Command1");
    EXPECT_EQ(page.Command1->text(), "Refresh");
    EXPECT_EQ(page.Command1->geometry(), ui::twipsRect(120, 240, 975, 255));
    EXPECT_EQ(page.List2->objectName(), "List2");
    EXPECT_EQ(page.List2->geometry(), ui::twipsRect(120, 600, 4815, 2400));
    EXPECT_EQ(page.Text4->objectName(), "Text4");
    EXPECT_EQ(page.Text4->geometry(), ui::twipsRect(120, 3000, 4815, 285));
    EXPECT_EQ(page.Text4->font().family(), "MS Serif");
    EXPECT_EQ(page.Text4->font().styleHint(), QFont::Serif);
    // Without the font itself, a serif face stands in, not the sans-serif default.
    const QString shown = QFontInfo(page.Text4->font()).family();
    // Accepts either the font itself or a substitute whose family name says Serif or Roman, since
    // the faces installed vary by machine.
    EXPECT_TRUE(shown == "MS Serif" || shown.contains("Serif") || shown.contains("Roman")) << shown.toStdString();
    EXPECT_EQ(page.lineCount(), 0);
    EXPECT_TRUE(page.Text4->text().isEmpty());
    EXPECT_TRUE(p.t.dialogs.shown.empty());
}

TEST(RegWatchPage, ListsTheAutoStartKeysLetterForLetter) {
    ui::useClassicFonts();  // as the program runs, so the picture shows the page as users see it
    HiveProgram p(kData / "full");
    RegPage page(p.program);
    // A real mouse click through QTest, so the button's connection to its handler is exercised as
    // well.
    QTest::mouseClick(page.Command1, Qt::LeftButton);
    EXPECT_EQ(lines(page), fullListing());
    EXPECT_EQ(p.t.events.yields, kFullValueLines);  // one yield after every value line
    EXPECT_TRUE(p.t.dialogs.shown.empty());
    // Every key opened during the listing is closed again by its end.
    EXPECT_EQ(p.hives.openHandleCount(), 0u);

    // The picture is written to the test output directory for inspection; row 8, the non-ASCII
    // line, is selected first so it appears highlighted.
    const auto png = std::filesystem::path(KORVALEN_TEST_OUTPUT_DIR) / "RegWatchPage.png";
    page.resize(page.geometry().size());
    page.List2->setCurrentRow(8);
    ASSERT_TRUE(page.grab().save(QString::fromStdString(png.string())));

    // A second Refresh replaces the listing.
    page.Command1->click();
    EXPECT_EQ(lines(page), fullListing());
}

TEST(RegWatchPage, AMissingKeyIsListedEmptyAndTheListingGoesOn) {
    // This data set has no machine RunServices key: its spacer and header are still listed with no
    // values under them, and RunServicesOnce follows as usual.
    HiveProgram p(kData / "no-runservices");
    RegPage page(p.program);
    page.Command1->click();
    const std::vector<std::string> expected = {
        "<----------HKEY LOCAL MACHINE---------->",
        "  ",
        "|--Loaded in RUN--|",
        "Agent (agent.exe)",
        "  ",
        "|--Loaded in RUN ONCE--|",
        "  ",
        "|--Loaded in RUN ONCE EX--|",
        "Later (later.exe)",
        "  ",
        "|--Loaded in RUN SERVICES--|",
        "  ",
        "|--Loaded in RUN SERVICES ONCE--|",
        "OnceSvc (once.exe)",
        "",
        "<----------HKEY CURRENT USER---------->",
        " ",
        "|--Loaded in RUN--|",
        "UserApp (C:\\users\\me\\app.exe)",
        " ",
        "|--Loaded in RUN ONCE--|",
        "Cleanup (cmd /c del \"%TEMP%\\x.tmp\")",
    };
    EXPECT_EQ(lines(page), expected);
    EXPECT_TRUE(p.t.dialogs.shown.empty());
    EXPECT_EQ(p.hives.openHandleCount(), 0u);
}

TEST(RegWatchPage, StopsForGoodAtAKeyThatExistsButWillNotOpen) {
    // The key each fault targets; the expected listing shows it is the fourth machine key the page
    // reaches.
    const std::string services = kRun + "Services";
    struct Case {
        const char* what;
        std::function<void(fakes::FakeRegistry&, const fakes::FakeRegistry::Call&)> fault;
    };
    const std::vector<Case> cases = {
        {"access denied",
         [&](fakes::FakeRegistry& fake, const fakes::FakeRegistry::Call& c) {
             // Runs before every registry call and sets the access the fake will grant: zero for
             // RunServices and read access for the rest, so only that open is refused.
             fake.grantableAccess = c.argument == services ? 0 : platform::KEY_READ;
         }},
        {"unexpected error",
         [&](fakes::FakeRegistry&, const fakes::FakeRegistry::Call& c) {
             // Throws from the open itself instead of returning an error code, and the page must
             // handle it the same way as a refusal.
             if (c.function == "RegOpenKeyExA" && c.argument == services) throw std::runtime_error("open");
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fakes::TestProgram t;
        auto& fake = t.registry;
        // RunOnceEx is missing (listed empty); RunServices exists but cannot be opened.
        fake.setString(platform::HKEY_LOCAL_MACHINE, kRun, "A", "a.exe");
        fake.addKey(platform::HKEY_LOCAL_MACHINE, kRun + "Once");
        fake.setString(platform::HKEY_LOCAL_MACHINE, services, "S", "s.exe");
        // RunServicesOnce and the user Run key hold values that the expected listing leaves out,
        // which shows that nothing after the failing key is listed.
        fake.setString(platform::HKEY_LOCAL_MACHINE, kRun + "ServicesOnce", "Never", "n.exe");
        fake.setString(platform::HKEY_CURRENT_USER, kRun, "U", "u.exe");
        // The hook captures the current case by reference; each iteration installs it on a fresh
        // program, so it never outlives its case.
        fake.onCall = [&fake, &c](const fakes::FakeRegistry::Call& call) { c.fault(fake, call); };
        RegPage page(t.program);
        page.Command1->click();
        const std::vector<std::string> expected = {
            "<----------HKEY LOCAL MACHINE---------->",
            "  ",
            "|--Loaded in RUN--|",
            "A (a.exe)",
            "  ",
            "|--Loaded in RUN ONCE--|",
            "  ",
            "|--Loaded in RUN ONCE EX--|",
            "  ",
            "|--Loaded in RUN SERVICES--|",
        };
        // The listing ends with the header of the key that would not open: no spacer after it, no
        // later key and no user hive.
        EXPECT_EQ(lines(page), expected);
        // Exactly one message box with a single OK button, even though the later keys were never
        // tried.
        ASSERT_EQ(t.dialogs.shown.size(), 1u);
        EXPECT_EQ(t.dialogs.shown[0].text, "Couldn't open the registry");
        EXPECT_EQ(t.dialogs.shown[0].buttons, platform::MsgBoxButtons::Ok);
        // The keys opened before the failure are closed as well.
        EXPECT_EQ(fake.openHandles(), 0u);
    }
}

TEST(RegWatchPage, RefreshDuringAListingIsIgnored) {
    HiveProgram p(kData / "full");
    RegPage page(p.program);
    // Fires on the first and the tenth yield, both inside the listing started below, so each click
    // lands while Refresh is still busy.
    p.t.events.onYield = [&](int n) {
        if (n == 1 || n == 10) page.Command1->click();
    };
    page.Command1->click();
    EXPECT_EQ(lines(page), fullListing());
    // Still 19 yields, a single listing: neither inner click started another one.
    EXPECT_EQ(p.t.events.yields, kFullValueLines);
    // Once it has ended, Refresh works again.
    p.t.events.onYield = nullptr;
    page.Command1->click();
    // The new click runs one more full listing, adding 19 yields for 38 in all.
    EXPECT_EQ(p.t.events.yields, 2 * kFullValueLines);
}

TEST(RegWatchPage, ClickedLineGoesToText4) {
    HiveProgram p(kData / "full");
    RegPage page(p.program);
    page.resize(page.geometry().size());
    page.show();
    page.Command1->click();
    QCoreApplication::processEvents();  // lay the new items out before hitting one
    const auto expected = fullListing();

    // Row 1 is the two-space spacer under the machine header; clicking its centre must copy it
    // even though it looks blank.
    const QRect spacer = page.List2->visualRect(page.List2->model()->index(1, 0));
    QTest::mouseClick(page.List2->viewport(), Qt::LeftButton, {}, spacer.center());
    EXPECT_EQ(page.Text4->text(), "  ");

    for (int row : {8, 28, 9, 1}) {  // non-ASCII, the empty line, a long line, a spacer
        // Selecting a row from code copies it too, so the copy follows any change of current row,
        // not only mouse clicks.
        page.List2->setCurrentRow(row);
        EXPECT_EQ(ui::fromQString(page.Text4->text()), expected[static_cast<std::size_t>(row)]) << row;
    }
    // Clicking the line already selected shows it again.
    page.Text4->setText("typed");
    // Recomputed after the selections above, which may have scrolled the list and moved row 1.
    const QRect scrolled = page.List2->visualRect(page.List2->model()->index(1, 0));
    // Row 1 is already current, so this click changes no selection; Text4 still takes the line and
    // loses the typed text.
    QTest::mouseClick(page.List2->viewport(), Qt::LeftButton, {}, scrolled.center());
    EXPECT_EQ(page.Text4->text(), "  ");
}

TEST(RegWatchPage, TheFocusAloneCopiesNoLineTheArrowKeysDo) {
    HiveProgram p(kData / "full");
    RegPage page(p.program);
    page.show();
    // Focus changes take effect only in an active window, so the test waits for the window to
    // become active before moving the focus.
    QApplication::setActiveWindow(page.main.window);
    ASSERT_TRUE(QTest::qWaitForWindowActive(page.main.window));
    page.Command1->click();

    page.List2->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(page.List2->hasFocus());
    // Giving the list the focus, with rows present, copies nothing into Text4.
    EXPECT_EQ(page.Text4->text(), "");
    QTest::keyClick(page.List2, Qt::Key_Down);
    // The row is read back rather than assumed, since Qt decides which row the first Down key
    // makes current.
    const auto row = static_cast<std::size_t>(page.List2->currentRow());
    EXPECT_EQ(ui::fromQString(page.Text4->text()), fullListing()[row]);
    EXPECT_FALSE(page.Text4->text().isEmpty());
}

TEST(RegWatchPage, UnlistableKeysAndUnreadableValuesStayQuiet) {
    fakes::TestProgram t;
    auto& fake = t.registry;
    // All seven keys exist, so every header is printed; only the values set below are present.
    for (const char* suffix : {"", "Once", "OnceEx", "Services", "ServicesOnce"})
        fake.addKey(platform::HKEY_LOCAL_MACHINE, kRun + suffix);
    fake.addKey(platform::HKEY_CURRENT_USER, kRun);
    fake.addKey(platform::HKEY_CURRENT_USER, kRun + "Once");
    fake.setString(platform::HKEY_LOCAL_MACHINE, kRun, "A", "a.exe");
    fake.setString(platform::HKEY_LOCAL_MACHINE, kRun, "Unreadable", "x");
    fake.setString(platform::HKEY_LOCAL_MACHINE, kRun + "Once", "Hidden", "h.exe");
    fake.setString(platform::HKEY_CURRENT_USER, kRun, "U", "u.exe");
    // The RunOnce key (opened second) cannot be listed; one value cannot be read, neither at its
    // position (after the listing has passed it) nor by its name.
    int readsOfUnreadable = 0;
    fake.onCall = [&fake, &readsOfUnreadable](const fakes::FakeRegistry::Call& c) {
        // The second handle issued belongs to RunOnce, so every enumeration of it fails and Hidden
        // never appears.
        if (c.function == "RegEnumValueA" && fake.issued.size() == 2) throw std::runtime_error("enum");
        // Index 1 of the Run key is Unreadable: the first enumeration at that index succeeds and
        // any later one throws, so the page must not go back to it.
        if (c.function == "RegEnumValueA" && fake.issued.size() == 1 && c.argument == "1" && ++readsOfUnreadable > 1) {
            throw std::runtime_error("enum");
        }
        // Reading the data by name fails as well, so the line shows the name with empty brackets.
        if (c.function == "RegQueryValueExA" && c.argument == "Unreadable") throw std::runtime_error("query");
    };
    RegPage page(t.program);
    page.Command1->click();
    const std::vector<std::string> expected = {
        "<----------HKEY LOCAL MACHINE---------->",
        "  ",
        "|--Loaded in RUN--|",
        "A (a.exe)",
        "Unreadable ()",
        "  ",
        "|--Loaded in RUN ONCE--|",
        "  ",
        "|--Loaded in RUN ONCE EX--|",
        "  ",
        "|--Loaded in RUN SERVICES--|",
        "  ",
        "|--Loaded in RUN SERVICES ONCE--|",
        "",
        "<----------HKEY CURRENT USER---------->",
        " ",
        "|--Loaded in RUN--|",
        "U (u.exe)",
        " ",
        "|--Loaded in RUN ONCE--|",
    };
    EXPECT_EQ(lines(page), expected);
    EXPECT_TRUE(t.dialogs.shown.empty());
    // The failures in the middle of the listing still leave every handle closed.
    EXPECT_EQ(fake.openHandles(), 0u);
    // Every open asked for reading only.
    for (const auto& c : fake.calls) {
        if (c.function == "RegOpenKeyExA") {
            EXPECT_EQ(c.access, platform::KEY_READ);
        }
    }
}

TEST(RegWatchPage, PageClosedDuringAListingStopsIt) {
    HiveProgram p(kData / "full");
    // Allocated on the heap so that the hook can destroy it while its handler is running.
    auto* page = new RegPage(p.program);
    p.t.events.onYield = [&](int n) {
        // On the third yield, after the third value line, the page is destroyed while its Refresh
        // handler is still on the stack.
        if (n == 3) delete page;
    };
    page->Command1_Click();
    // No yield came after the third, so the listing noticed the page was gone, stopped, and
    // released the keys it held.
    EXPECT_EQ(p.t.events.yields, 3);
    EXPECT_EQ(p.hives.openHandleCount(), 0u);
}

}  // namespace
