/*
 * Implements the platform's message box and event-loop yield on Qt. msgBox shows a modal
 * plain-text box and maps Qt's answer to the platform's. doEvents runs pending events at most
 * about once per 16 ms, timed from construction.
 */
#include "ui/common/QtDialogs.h"

#include <QApplication>
#include <QMessageBox>

#include "ui/common/QtText.h"

namespace korvalen::ui {

platform::MsgBoxAnswer QtDialogs::msgBox(const std::string& text, platform::MsgBoxButtons buttons) {
    QString message = toQString(text);
    // "\r\n" is replaced first so it gives one newline, not two; a lone "\r" then becomes "\n", so
    // "a\rb" shows as two lines.
    message.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(QChar('\r'), QChar('\n'));
    const bool yesNo = buttons == platform::MsgBoxButtons::YesNo;
    QMessageBox box(QMessageBox::NoIcon, QStringLiteral("Korvalen"), message,
                    yesNo ? (QMessageBox::Yes | QMessageBox::No) : QMessageBox::Ok, QApplication::activeWindow());
    box.setObjectName(QStringLiteral("msgBox"));
    box.setTextFormat(Qt::PlainText);
    box.setDefaultButton(yesNo ? QMessageBox::Yes : QMessageBox::Ok);
    const int answer = box.exec();
    // An Ok box reports Ok however it was closed.
    if (!yesNo) return platform::MsgBoxAnswer::Ok;
    return answer == QMessageBox::Yes ? platform::MsgBoxAnswer::Yes : platform::MsgBoxAnswer::No;
}

QtEventLoop::QtEventLoop() { sinceLastLook_.start(); }

void QtEventLoop::doEvents() {
    // Calls less than 16 ms apart return at once, so a loop that yields per item pays little.
    if (sinceLastLook_.nsecsElapsed() < 16'000'000) return;
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    sinceLastLook_.restart();
}

}  // namespace korvalen::ui
