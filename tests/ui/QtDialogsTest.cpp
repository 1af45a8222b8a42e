#include <QAbstractButton>
#include <QApplication>
#include <QFontMetrics>
#include <QMessageBox>
#include <QProxyStyle>
#include <QTimer>
#include <gtest/gtest.h>

#include "ui/qt/common/QtDialogs.h"

using namespace korvalen;

namespace {

// Some desktops' styles put an icon on every dialog button.
class StyleWithButtonIcons : public QProxyStyle {
public:
    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* returnData) const override {
        if (hint == SH_DialogButtonBox_ButtonsHaveIcons) return 1;
        return QProxyStyle::styleHint(hint, option, widget, returnData);
    }
};

struct ShownBox {
    QString title;
    int width = 0;
    int buttons = 0;
    int buttonsWithIcons = 0;
};

// Shows one box, looks at it once it is on screen, and answers it with its first button.
ShownBox show(const std::string& text, platform::MsgBoxButtons buttons) {
    ShownBox seen;
    QTimer::singleShot(0, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (box == nullptr) return;
        seen.title = box->windowTitle();
        seen.width = box->width();
        for (QAbstractButton* button : box->buttons()) {
            ++seen.buttons;
            seen.buttonsWithIcons += !button->icon().isNull();
        }
        box->buttons().front()->click();
    });
    ui::QtDialogs().msgBox(text, buttons);
    return seen;
}

TEST(QtDialogs, ABoxShowsItsWholeTitleAndNoIconsOnItsButtons) {
    QApplication::setStyle(new StyleWithButtonIcons);
    QFont titleFont = QApplication::font("QMdiSubWindowTitleBar");
    titleFont.setBold(true);
    const QFontMetrics title(titleFont);
    // Beside the title, the window manager's bar holds the window's icon and three buttons.
    const int needed = title.horizontalAdvance(QStringLiteral("Korvalen")) + 4 * title.height();
    for (const auto buttons : {platform::MsgBoxButtons::Ok, platform::MsgBoxButtons::YesNo}) {
        const ShownBox box = show("Save Successful!", buttons);
        EXPECT_EQ(box.title, "Korvalen");
        EXPECT_GE(box.width, needed);
        EXPECT_EQ(box.buttons, buttons == platform::MsgBoxButtons::Ok ? 1 : 2);
        EXPECT_EQ(box.buttonsWithIcons, 0);
    }
}

}  // namespace
