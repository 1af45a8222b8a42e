#include "ui/qt/common/PageFrame.h"

#include <QPainter>
#include <qdrawutil.h>

namespace korvalen::ui {
namespace {

// The caption stands this far in from the left edge, with this much room on each side of it.
constexpr int kCaptionIndent = 6;
constexpr int kCaptionPadding = 2;

}  // namespace

QRect PageFrame::borderRect() const { return rect().adjusted(0, fontMetrics().height() / 2, 0, 0); }

void PageFrame::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    qDrawShadeRect(&painter, borderRect(), palette(), true, 1, 0);
    const QString caption = title();
    if (caption.isEmpty()) return;
    const QFontMetrics metrics = fontMetrics();
    const QRect captionRect(kCaptionIndent, 0, metrics.horizontalAdvance(caption) + 2 * kCaptionPadding,
                            metrics.height());
    painter.fillRect(captionRect, palette().window());
    painter.setPen(palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::WindowText));
    painter.drawText(captionRect, Qt::AlignCenter | Qt::TextSingleLine, caption);
}

}  // namespace korvalen::ui
