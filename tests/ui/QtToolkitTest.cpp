/*
 * Tests the Qt toolkit's windows on a small layout holding a text box, a button, a list box, a
 * label and a tab strip. Recorder stands in for a form's event sink: it notes each Click, KeyPress
 * and Unload the toolkit forwards, and through takeKeys it answers whether the form takes a key.
 * Before each test the window is shown and the fixture waits until it is active, because the key
 * and focus checks need real keyboard focus.
 */
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabBar>
#include <QTest>
#include <gtest/gtest.h>

#include "forms/Layout.h"
#include "ui/qt/common/ListBox.h"
#include "ui/qt/QtToolkit.h"

// What the Qt toolkit forwards to a form, and what it shows of the controls' text.
using namespace korvalen;

namespace {

struct Recorder : forms::EventSink {
    std::vector<std::string> events;
    // The answer KeyPress gives: true means the form takes the key, so the box never receives it.
    bool takeKeys = false;
    void Click(std::string_view c) override { events.push_back("Click " + std::string(c)); }
    bool KeyPress(std::string_view c, int keyAscii) override {
        events.push_back("KeyPress " + std::string(c) + " " + std::to_string(keyAscii));
        return takeKeys;
    }
    void Unload() override { events.emplace_back("Unload"); }
};

forms::FormLayout testLayout() {
    using K = forms::ControlKind;
    forms::FormLayout form{"testForm", "Test", 4500, 3000, std::nullopt, {}};
    auto add = [&](K kind, const char* name, int top, int tabIndex) {
        forms::ControlLayout c;
        c.kind = kind;
        c.name = name;
        c.rect = {120, top, 2000, 300};
        c.tabIndex = tabIndex;
        // The tab index also serves as the z order, so the tab order follows the order of the
        // calls below: T, B, L, Lbl, Tabs.
        c.zOrder = tabIndex;
        form.controls.push_back(c);
    };
    add(K::TextBox, "T", 120, 0);
    add(K::CommandButton, "B", 600, 1);
    add(K::ListBox, "L", 1080, 2);
    add(K::Label, "Lbl", 2400, 3);
    add(K::TabStrip, "Tabs", 2700, 4);
    // Three tabs with captions only; the other three strings of each tab are left empty.
    form.controls.back().tabs = {{"One", "", "", ""}, {"Two", "", "", ""}, {"Three", "", "", ""}};
    return form;
}

class QtToolkitTest : public ::testing::Test {
protected:
    QtToolkitTest() {
        window->show();
        // Making the window active and waiting for it ensures the keys sent later reach a focused
        // widget.
        QApplication::setActiveWindow(qt().widget());
        EXPECT_TRUE(QTest::qWaitForWindowActive(qt().widget()));
    }
    ui::QtWindow& qt() { return static_cast<ui::QtWindow&>(*window); }

    forms::FormLayout layout = testLayout();
    Recorder sink;
    ui::QtToolkit toolkit;
    // Declared after layout, sink and toolkit, so all three exist when the window is made from
    // them.
    std::unique_ptr<forms::Window> window = toolkit.createWindow(layout, sink);
};

}  // namespace

TEST_F(QtToolkitTest, KeysDeliverTheCharacterCodesWindowsDeliversAndOthersNone) {
    struct Case {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        int code;  // -1: not forwarded
    };
    // Keys that type a character send the code Windows sends: Return and keypad Enter 13,
    // Backspace 8, Escape 27, Ctrl+C 3. Arrow keys, Delete, F1 and Shift on its own send nothing.
    const std::vector<Case> cases = {
        {Qt::Key_A, Qt::NoModifier, 'a'},        {Qt::Key_Return, Qt::NoModifier, 13},
        {Qt::Key_Enter, Qt::KeypadModifier, 13}, {Qt::Key_Backspace, Qt::NoModifier, 8},
        {Qt::Key_Escape, Qt::NoModifier, 27},    {Qt::Key_C, Qt::ControlModifier, 3},
        {Qt::Key_Left, Qt::NoModifier, -1},      {Qt::Key_Delete, Qt::NoModifier, -1},
        {Qt::Key_F1, Qt::NoModifier, -1},        {Qt::Key_Shift, Qt::ShiftModifier, -1},
    };
    auto* box = qt().find<QLineEdit>("T");
    for (const auto& c : cases) {
        sink.events.clear();
        box->setFocus();
        QTest::keyClick(box, c.key, c.modifiers);
        const std::vector<std::string> expected =
            c.code < 0 ? std::vector<std::string>{} : std::vector<std::string>{"KeyPress T " + std::to_string(c.code)};
        EXPECT_EQ(sink.events, expected) << c.key;
    }
}

TEST_F(QtToolkitTest, AKeyTheFormTakesNeverReachesTheBoxOthersAreTyped) {
    auto* box = qt().find<QLineEdit>("T");
    QTest::keyClicks(box, QStringLiteral("ab"));
    EXPECT_EQ(box->text(), "ab");
    sink.takeKeys = true;
    QTest::keyClicks(box, QStringLiteral("cd"));
    EXPECT_EQ(box->text(), "ab");
}

TEST_F(QtToolkitTest, TabMovesTheFocusInTabOrderWithoutAKeyPress) {
    auto* box = qt().find<QLineEdit>("T");
    box->setFocus();
    QTest::keyClick(box, Qt::Key_Tab);
    EXPECT_TRUE(qt().find<QPushButton>("B")->hasFocus());
    // Tab only moves the focus and is never forwarded as a KeyPress.
    EXPECT_TRUE(sink.events.empty());
}

TEST_F(QtToolkitTest, ClicksChoicesAndClosingAreForwardedButNotTheFocusAlone) {
    auto* list = qt().find<ui::ListBox>("L");
    auto& control = window->control<forms::ListBox>("L");
    control.addItem("first");
    control.addItem("second");
    QTest::mouseClick(qt().find<QPushButton>("B"), Qt::LeftButton);
    // Gaining focus through Tab neither chooses a row nor sends a click.
    list->setFocus(Qt::TabFocusReason);
    EXPECT_EQ(sink.events, std::vector<std::string>{"Click B"});
    EXPECT_EQ(control.listIndex(), -1) << "the focus chooses nothing";
    // Down moves to a row and sends a Click for the list; listIndex then names the row the list
    // shows as current.
    QTest::keyClick(list, Qt::Key_Down);
    EXPECT_EQ(sink.events, (std::vector<std::string>{"Click B", "Click L"}));
    EXPECT_EQ(control.list(control.listIndex()), list->currentIndex().data().toString().toStdString());
    // Closing the window sends Unload last.
    qt().widget()->close();
    EXPECT_EQ(sink.events.back(), "Unload");
}

TEST_F(QtToolkitTest, AFixedSizeWindowOffersMinimiseAndCloseOnly) {
    const Qt::WindowFlags flags = qt().widget()->windowFlags();
    EXPECT_FALSE(flags & Qt::WindowMaximizeButtonHint);
    EXPECT_TRUE(flags & Qt::WindowMinimizeButtonHint);
    EXPECT_TRUE(flags & Qt::WindowCloseButtonHint);
    EXPECT_TRUE(flags & Qt::WindowTitleHint);
}

TEST_F(QtToolkitTest, EnterPressesTheFocusedButtonAndCtrlTabPagesThroughTheTabs) {
    auto* button = qt().find<QPushButton>("B");
    button->setFocus();
    for (const auto key : {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Space}) {
        // Keypad Enter carries the keypad modifier, as a real keypad sends it.
        QTest::keyClick(button, key, key == Qt::Key_Enter ? Qt::KeypadModifier : Qt::NoModifier);
    }
    EXPECT_EQ(sink.events, (std::vector<std::string>{"Click B", "Click B", "Click B"}));
    QTest::keyClick(button, Qt::Key_Return, Qt::ControlModifier);
    EXPECT_EQ(sink.events.size(), 3u) << "Ctrl+Enter is not Enter";
    sink.events.clear();

    auto* strip = qt().find<QTabBar>("Tabs");
    ASSERT_EQ(strip->currentIndex(), 0);
    struct Step {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        int tab;
    };
    const Qt::KeyboardModifiers back = Qt::ControlModifier | Qt::ShiftModifier;
    // Starting from tab 0, Ctrl+Tab goes to 1, then 2, then wraps to 0. Ctrl+Shift+Backtab goes
    // back to 2, and Ctrl+Shift+Tab goes back to 1.
    for (const Step& step :
         {Step{Qt::Key_Tab, Qt::ControlModifier, 1}, Step{Qt::Key_Tab, Qt::ControlModifier, 2},
          Step{Qt::Key_Tab, Qt::ControlModifier, 0}, Step{Qt::Key_Backtab, back, 2}, Step{Qt::Key_Tab, back, 1}}) {
        // The keys are sent to the button, so paging through the tabs does not need the strip to
        // have focus.
        QTest::keyClick(button, step.key, step.modifiers);
        EXPECT_EQ(strip->currentIndex(), step.tab);
    }
    EXPECT_EQ(sink.events, std::vector<std::string>(5, "Click Tabs")) << "each page runs the strip's handler";
    EXPECT_TRUE(button->hasFocus()) << "the focus stays where it was";
}

TEST_F(QtToolkitTest, TextCrossesAsWindows1252) {
    auto& label = window->control<forms::Label>("Lbl");
    // The caption is given as Windows-1252 bytes: 0xe9 is é and 0x80 is the euro sign. The label
    // shows them as Unicode characters, and caption() returns the same bytes.
    label.setCaption("Caf\xe9 \x80");
    EXPECT_EQ(qt().find<QLabel>("Lbl")->text(), QString::fromUtf8("Caf\xC3\xA9 \xE2\x82\xAC"));
    EXPECT_EQ(label.caption(), "Caf\xe9 \x80");

    auto& box = window->control<forms::TextBox>("T");
    // a with macron has no Windows-1252 byte, so it reads back as a question mark, and
    // textIsWindows1252 stays false until text that fits is set.
    qt().find<QLineEdit>("T")->setText(QString::fromUtf8("a\xC4\x81"));  // a, a with macron
    EXPECT_EQ(box.text(), "a?");
    EXPECT_FALSE(box.textIsWindows1252());
    box.setText("\xe9");
    EXPECT_TRUE(box.textIsWindows1252());

    auto& list = window->control<forms::ListBox>("L");
    list.addItem("x\x80y");
    EXPECT_EQ(list.list(list.listCount() - 1), "x\x80y");
    // The form's caption crosses the same way into the window title.
    window->form().setCaption("T\xe9st");
    EXPECT_EQ(qt().widget()->windowTitle(), QString::fromUtf8("T\xC3\xA9st"));
}
