#pragma once

#include <QListView>
#include <string>
#include <string_view>

namespace korvalen::ui {

class LineListModel;

// A list box as the pages use it: one selected line at most, lines of one font.
//
// `clicked` runs for a choice the user makes: a mouse click on an entry (the selected one too) or
// the selection moved with the keyboard or by setCurrentRow. The focus alone chooses nothing,
// although a view given the focus by the keyboard makes its first entry current. (The signal of
// the same name with an index, which the base class emits for every completed mouse click, is
// still there under its own signature.)
//
// Lines added while long work yields are painted as they come: a view lays out new lines on a
// timer after the next paint, and work that adds a line between every two yields would otherwise
// never let a paint see them.
//
// The lines live in the list's model, a buffer of their bytes; the list keeps no object per line.
class ListBox : public QListView {
    Q_OBJECT
public:
    explicit ListBox(QWidget* parent);
    ~ListBox() override;

    // Appends a line of Windows-1252 text at the end.
    void addLine(std::string_view cp1252);
    // The bytes of a line as they were added; empty for a row out of range.
    std::string line(int row) const;
    // Removes every line and the memory of their bytes.
    void clearLines();

    int count() const;
    // The current line, -1 for none; the current line need not be selected.
    int currentRow() const;
    // Makes a line current and the one selected (none for a row out of range), as a choice.
    void setCurrentRow(int row);
    // The selected line, -1 for none.
    int selectedRow() const;

signals:
    void clicked();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    LineListModel* lines_;
};

}  // namespace korvalen::ui
