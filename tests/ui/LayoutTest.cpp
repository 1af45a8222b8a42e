#include <QAbstractItemView>
#include <QApplication>
#include <QFontMetrics>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QStyle>
#include <QTabBar>
#include <gtest/gtest.h>

#include <vector>

#include "app/Startup.h"
#include "fakes/FakeGateView.h"
#include "fakes/TestProgram.h"
#include "ui/qt/common/Fonts.h"
#include "ui/qt/common/WrappingButton.h"
#include "QtForms.h"
#include "ui/qt/QtControls.h"

// How the controls of both windows sit on their forms, in the fonts the program uses.
using namespace korvalen;

namespace {

bool isControl(const QWidget* w) {
    return qobject_cast<const QAbstractButton*>(w) || qobject_cast<const QLineEdit*>(w) ||
           qobject_cast<const QAbstractItemView*>(w) || qobject_cast<const QProgressBar*>(w) ||
           qobject_cast<const ui::PictureBox*>(w);
}

bool isPlainLabel(const QWidget* w) {
    return qobject_cast<const QLabel*>(w) && !qobject_cast<const ui::PictureBox*>(w);
}

// What the desktop may say about fonts: nothing, or (as a platform theme such as qt6ct or Plasma's
// does) a larger application font and fonts of their own for kinds of widget.
enum class Desktop { Plain, ThemeFont };

bool useFonts(Desktop desktop) {
    ui::useClassicFonts();
    if (desktop == Desktop::ThemeFont) {
        const QFont theme(QStringLiteral("DejaVu Sans"), 10);
        QApplication::setFont(theme);
        for (const char* kind : {"QPushButton", "QTabBar", "QLabel", "QLineEdit", "QAbstractItemView"}) {
            QApplication::setFont(theme, kind);
        }
    }
    return true;
}

class LayoutTest : public ::testing::TestWithParam<Desktop> {
protected:
    LayoutTest() {
        fakes::FakeGateView gateView;
        GateFormLoad(t.program, gateView);
    }
    // The next test starts from the program's own fonts (this also forgets the kinds' fonts).
    ~LayoutTest() override { ui::useClassicFonts(); }
    // Every control of both windows, each on the form or frame that holds it.
    std::vector<QWidget*> controls() {
        std::vector<QWidget*> found;
        for (QWidget* form : std::vector<QWidget*>{&gate, &main}) {
            for (QWidget* w : form->findChildren<QWidget*>()) {
                if (isControl(w) && !isControl(w->parentWidget())) found.push_back(w);
            }
        }
        return found;
    }

    // The fonts come first: the windows take theirs when they are made.
    bool fontsSet = useFonts(GetParam());
    fakes::TestProgram t;
    qtforms::QtGate gateForm{t.program, [] {}};
    qtforms::QtMain mainForm{t.program};
    QWidget& gate = *gateForm.window;
    QWidget& main = *mainForm.window;
};

TEST_P(LayoutTest, NoLabelHidesAnyPartOfAControl) {
    for (QWidget* control : controls()) {
        QWidget* holder = control->parentWidget();
        const QRect area = control->geometry() & holder->rect();
        int hidden = 0;
        for (int y = area.top(); y <= area.bottom(); ++y) {
            for (int x = area.left(); x <= area.right(); ++x) hidden += isPlainLabel(holder->childAt(x, y));
        }
        EXPECT_EQ(hidden, 0) << control->objectName().toStdString() << " on " << holder->objectName().toStdString();
    }
}

TEST_P(LayoutTest, EveryLabelAndTabShowsItsWholeCaption) {
    for (QLabel* label : main.findChildren<QLabel*>() + gate.findChildren<QLabel*>()) {
        if (qobject_cast<ui::PictureBox*>(label) != nullptr || label->text().isEmpty()) continue;
        SCOPED_TRACE(label->objectName().toStdString() + ": " + label->text().toStdString());
        const QFontMetrics metrics(label->font());
        EXPECT_LE(metrics.horizontalAdvance(label->text()), label->contentsRect().width());
        EXPECT_LE(metrics.height(), label->contentsRect().height());
    }
    for (QTabBar* strip : main.findChildren<QTabBar*>()) {
        const QFontMetrics metrics(strip->font());
        const int padding = strip->style()->pixelMetric(QStyle::PM_TabBarTabHSpace, nullptr, strip);
        for (int k = 0; k < strip->count(); ++k) {
            SCOPED_TRACE(strip->tabText(k).toStdString());
            EXPECT_GE(strip->tabRect(k).width(), metrics.horizontalAdvance(strip->tabText(k)) + padding);
            EXPECT_LE(strip->tabRect(k).right(), strip->width()) << "the last tab is cut by the strip";
        }
    }
}

TEST_P(LayoutTest, EveryButtonShowsItsWholeCaption) {
    for (QPushButton* button : main.findChildren<QPushButton*>() + gate.findChildren<QPushButton*>()) {
        SCOPED_TRACE(button->objectName().toStdString());
        const QFontMetrics metrics(button->font());
        const QRect room = button->rect().adjusted(3, 1, -3, -1);
        if (metrics.horizontalAdvance(QString(button->text()).remove(QChar('&'))) <= room.width()) continue;
        // Too wide for one line: it must wrap, and the lines must fit.
        EXPECT_NE(dynamic_cast<ui::WrappingButton*>(button), nullptr);
        const QRect wrapped =
            metrics.boundingRect(room, Qt::AlignCenter | Qt::TextShowMnemonic | Qt::TextWordWrap, button->text());
        EXPECT_LE(wrapped.width(), room.width());
        EXPECT_LE(wrapped.height(), room.height());
    }
}

// The border of a frame, drawn without its controls, starts above every control it holds.
TEST_P(LayoutTest, ControlsSitBelowTheirFramesTopBorder) {
    for (const char* name : {"mainF", "setF", "appF", "regF", "intF"}) {
        QWidget* frame = mainForm.find(name);
        SCOPED_TRACE(frame->objectName().toStdString());
        QImage picture(frame->size(), QImage::Format_RGB32);
        frame->render(&picture, QPoint(), QRegion(), QWidget::DrawWindowBackground);
        // The top right corner is outside the border, and the caption never reaches it.
        const int right = frame->width() - 1;
        const QRgb background = picture.pixel(right, 0);
        int borderTop = 0;
        while (borderTop < frame->height() && picture.pixel(right, borderTop) == background &&
               picture.pixel(right - 1, borderTop) == background) {
            ++borderTop;
        }
        ASSERT_LT(borderTop, frame->height() / 2);
        for (QWidget* child : frame->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
            EXPECT_GT(child->y(), borderTop + 1) << child->objectName().toStdString();
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Desktops, LayoutTest, ::testing::Values(Desktop::Plain, Desktop::ThemeFont),
                         [](const auto& param) { return param.param == Desktop::Plain ? "Plain" : "ThemeFont"; });

}  // namespace
