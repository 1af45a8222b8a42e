#pragma once

#include <QLabel>
#include <QProgressBar>

namespace korvalen::ui {

// A picture that reports clicks.
class PictureBox : public QLabel {
    Q_OBJECT
public:
    using QLabel::QLabel;

signals:
    void clicked();

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
};

// The bar shows no text, yet every change of value has the text formatted to decide whether to
// repaint; a scan changes the value once per file.
class ProgressBarWithoutText : public QProgressBar {
    Q_OBJECT
public:
    using QProgressBar::QProgressBar;
    QString text() const override { return isTextVisible() ? QProgressBar::text() : QString(); }
};

// The character code a key delivers, as a text box's key-press event sees it on Windows; -1 for
// keys that deliver none (arrows, function keys, modifiers, Tab, Delete).
int characterCodeOf(const QKeyEvent& key);

}  // namespace korvalen::ui
