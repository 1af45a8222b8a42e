/*
 * Builds the gate and the main window over a fake program, writes each as text lines, and compares
 * them with a recorded file, or rewrites that file when the variable is set. kindOf and captionOf
 * feed describe, which writes one control's line. dumpChildren walks the controls, descending only
 * into group boxes. dumpWindow adds the window's own line and the Tab order. Classic fonts are set
 * first so the font fields stay the same from run to run.
 */
#include <QAbstractButton>
#include <QApplication>
#include <QFile>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QProgressBar>
#include <QTabBar>
#include <QTextStream>
#include <gtest/gtest.h>

#include <cstdlib>

#include "app/Startup.h"
#include "fakes/FakeGateView.h"
#include "fakes/TestProgram.h"
#include "ui/qt/common/Fonts.h"
#include "QtForms.h"

// Every control of both windows by name: kind, place, font, colours, style, stacking and the order
// the Tab key visits them. The dump is compared with a recorded one, so a change of how the windows
// are built cannot move a control unnoticed. KORVALEN_WRITE_LAYOUT_DUMP=<file> writes it afresh.
using namespace korvalen;

namespace {

QString kindOf(const QWidget* w) {
    // The first match wins, so QFrame must come last: QLabel and QListView both inherit QFrame and
    // would otherwise be reported as frames.
    for (const char* kind :
         {"QGroupBox", "QTabBar", "QLineEdit", "QListView", "QProgressBar", "QPushButton", "QLabel", "QFrame"}) {
        if (w->inherits(kind)) return QString::fromLatin1(kind);
    }
    return QStringLiteral("QWidget");
}

QString captionOf(const QWidget* w) {
    if (const auto* box = qobject_cast<const QGroupBox*>(w)) return box->title();
    if (const auto* button = qobject_cast<const QAbstractButton*>(w)) return button->text();
    if (const auto* label = qobject_cast<const QLabel*>(w)) return label->text();
    if (const auto* edit = qobject_cast<const QLineEdit*>(w)) return edit->text();
    // Kinds with no caption give an empty string.
    return {};
}

// Visibility is taken relative to the window, so the line does not depend on whether the window is
// shown.
QString describe(const QWidget* w, const QWidget* window) {
    QString line;
    QTextStream out(&line);
    const QRect g = w->geometry();
    const QFont f = w->font();
    const QPalette p = w->palette();
    out << kindOf(w) << " geometry=" << g.x() << ',' << g.y() << ',' << g.width() << 'x' << g.height() << " caption=\""
        << captionOf(w) << "\" font=" << f.family() << ',' << f.pointSizeF() << ',' << (f.bold() ? "bold" : "normal")
        << ",stretch" << f.stretch() << ",hint" << f.styleHint() << " visible=" << w->isVisibleTo(window)
        << " enabled=" << w->isEnabled() << " focus=" << w->focusPolicy() << " autofill=" << w->autoFillBackground()
        << " colours=" << p.color(QPalette::Window).name() << ',' << p.color(QPalette::WindowText).name() << ','
        << p.color(QPalette::Base).name() << ',' << p.color(QPalette::Text).name() << ','
        << p.color(QPalette::Button).name() << ',' << p.color(QPalette::ButtonText).name() << " style=\""
        << w->styleSheet() << '"';
    if (const auto* edit = qobject_cast<const QLineEdit*>(w)) out << " echo=" << edit->echoMode();
    if (const auto* bar = qobject_cast<const QProgressBar*>(w)) {
        out << " range=" << bar->minimum() << ',' << bar->maximum() << " value=" << bar->value()
            << " textVisible=" << bar->isTextVisible();
    }
    // For each tab: its text, its tooltip, and its data as a string list joined by '|'.
    if (const auto* tabs = qobject_cast<const QTabBar*>(w)) {
        for (int i = 0; i < tabs->count(); ++i) {
            out << " tab" << i << "=\"" << tabs->tabText(i) << "\"/\"" << tabs->tabToolTip(i) << "\"/"
                << tabs->tabData(i).toStringList().join(QChar(u'|'));
        }
    }
    return line;
}

// Children in stacking order, bottom first; the toolkit's own inner widgets are left out.
void dumpChildren(const QWidget* parent, const QWidget* window, const QString& path, QStringList& lines) {
    // Numbers only the controls that are dumped, so an unnamed or inner widget does not shift z.
    int z = 0;
    for (const QObject* child : parent->children()) {
        const auto* w = qobject_cast<const QWidget*>(child);
        if (w == nullptr || w->objectName().isEmpty() || w->objectName().startsWith(QStringLiteral("qt_"))) continue;
        // A child that is a window of its own is not part of this layout.
        if (w->isWindow()) continue;
        const QString name = path + QChar(u'/') + w->objectName();
        lines << name + QStringLiteral(" z=") + QString::number(z++) + QChar(u' ') + describe(w, window);
        if (qobject_cast<const QGroupBox*>(w)) dumpChildren(w, window, name, lines);
    }
}

QStringList dumpWindow(QWidget& window) {
    QStringList lines;
    lines << window.objectName() + QChar(u' ') + describe(&window, &window) + QStringLiteral(" title=\"") +
                 window.windowTitle() + QChar(u'"');
    dumpChildren(&window, &window, window.objectName(), lines);
    // The order the Tab key visits the named controls, from the first.
    QStringList order;
    // The focus chain is circular, so the walk starts after the window and stops on reaching it
    // again; each control listed is named and takes Tab focus, and is prefixed with its parent's
    // name.
    const QWidget* w = &window;
    do {
        w = w->nextInFocusChain();
        if (!w->objectName().isEmpty() && !w->objectName().startsWith(QStringLiteral("qt_")) &&
            (w->focusPolicy() & Qt::TabFocus)) {
            order << w->parentWidget()->objectName() + QChar(u'/') + w->objectName();
        }
    } while (w != &window);
    lines << window.objectName() + QStringLiteral(" taborder=") + order.join(QChar(u' '));
    return lines;
}

TEST(LayoutDumpTest, BothWindowsAreLaidOutAsRecorded) {
    ui::useClassicFonts();
    fakes::TestProgram t;
    fakes::FakeGateView gateView;
    // Runs the gate's start-up logic with a view that has no window before the Qt windows are
    // built.
    GateFormLoad(t.program, gateView);
    qtforms::QtGate gate{t.program, [] {}};
    qtforms::QtMain main{t.program};

    const QStringList lines = dumpWindow(*gate.window) + dumpWindow(*main.window);
    const QString dump = lines.join(QChar(u'\n')) + QChar(u'\n');

    // When set, the dump is written and the test ends without comparing.
    if (const char* target = std::getenv("KORVALEN_WRITE_LAYOUT_DUMP")) {
        QFile file(QString::fromLocal8Bit(target));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(dump.toUtf8());
        return;
    }
    // KORVALEN_LAYOUT_DUMP names the recorded file's path.
    QFile recorded(QStringLiteral(KORVALEN_LAYOUT_DUMP));
    ASSERT_TRUE(recorded.open(QIODevice::ReadOnly));
    const QStringList expected = QString::fromUtf8(recorded.readAll()).split(QChar(u'\n'));
    const QStringList actual = dump.split(QChar(u'\n'));
    // Runs to the longer list; value() gives an empty string past the end, so a missing or extra
    // line also fails, reported with a one-based line number.
    for (qsizetype i = 0; i < std::max(expected.size(), actual.size()); ++i) {
        EXPECT_EQ(actual.value(i).toStdString(), expected.value(i).toStdString()) << "line " << i + 1;
    }
}

}  // namespace
