#include "ui/qt/common/QtDialogs.h"

#include <QApplication>
#include <QAbstractButton>
#include <QGridLayout>
#include <chrono>
#include <utility>
#include <QMessageBox>

#include "ui/qt/common/QtText.h"

namespace korvalen::ui {
namespace {

// A box sizes itself to its text and buttons; a short text made it so narrow that the window
// manager shortened even the title. Beside the title, the bar holds the window's icon, three
// buttons and their margins, together about seven times as wide as the bar is high.
void keepTitleWhole(QMessageBox& box) {
    QFont titleFont = QApplication::font("QMdiSubWindowTitleBar");
    titleFont.setBold(true);
    const QFontMetrics metrics(titleFont);
    const int barHeight = metrics.height() + 8;
    const int needed = metrics.horizontalAdvance(box.windowTitle()) + 7 * barHeight;
    auto* grid = qobject_cast<QGridLayout*>(box.layout());
    if (grid == nullptr) return;
    const QMargins margins = grid->contentsMargins();
    const int spacerWidth = needed - margins.left() - margins.right();
    grid->addItem(new QSpacerItem(spacerWidth, 0, QSizePolicy::Fixed, QSizePolicy::Minimum), grid->rowCount(), 0, 1,
                  grid->columnCount());
}

}  // namespace

platform::MsgBoxAnswer QtDialogs::msgBox(const std::string& text, platform::MsgBoxButtons buttons) {
    QString message = toQString(text);
    message.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(QChar(u'\r'), QChar(u'\n'));
    const bool yesNo = buttons == platform::MsgBoxButtons::YesNo;
    QMessageBox box(QMessageBox::NoIcon, QStringLiteral("Korvalen"), message,
                    yesNo ? (QMessageBox::Yes | QMessageBox::No) : QMessageBox::Ok, QApplication::activeWindow());
    box.setObjectName(QStringLiteral("msgBox"));
    box.setTextFormat(Qt::PlainText);
    box.setDefaultButton(yesNo ? QMessageBox::Yes : QMessageBox::Ok);
    for (QAbstractButton* button : box.buttons()) button->setIcon(QIcon());
    keepTitleWhole(box);
    const int answer = box.exec();
    if (!yesNo) return platform::MsgBoxAnswer::Ok;
    return answer == QMessageBox::Yes ? platform::MsgBoxAnswer::Yes : platform::MsgBoxAnswer::No;
}

QtEventLoop::QtEventLoop()
    : QtEventLoop([] {
          return std::chrono::duration_cast<std::chrono::nanoseconds>(
                     std::chrono::steady_clock::now().time_since_epoch())
              .count();
      }) {}

QtEventLoop::QtEventLoop(Clock clock) : clock_(std::move(clock)), lastLook_(clock_()) {}

void QtEventLoop::doEvents() {
    const std::int64_t now = clock_();
    if (now - lastLook_ < kFrameNanoseconds) return;
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    lastLook_ = clock_();
}

}  // namespace korvalen::ui
