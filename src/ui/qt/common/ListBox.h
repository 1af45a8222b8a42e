#pragma once

#include <QListWidget>

namespace korvalen::ui {

// A list box as the pages use it.
//
// `clicked` runs for a choice the user makes: a mouse click on an entry (the selected one too) or
// the selection moved with the keyboard. The focus alone chooses nothing, although a view given
// the focus by the keyboard makes its first entry current.
//
// Lines added while long work yields are painted as they come: a view lays out new lines on a
// timer after the next paint, and work that adds a line between every two yields would otherwise
// never let a paint see them.
class ListBox : public QListWidget {
    Q_OBJECT
public:
    explicit ListBox(QWidget* parent);

signals:
    void clicked();

protected:
    void paintEvent(QPaintEvent* event) override;
};

}  // namespace korvalen::ui
