#pragma once

#include <QListWidget>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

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
//
// A scan adds a line per file, a hundred thousand of them in a large folder: the lines' bytes are
// kept one after another in one buffer, and each entry of the list holds only its place there,
// making its text when the view asks for it.
class ListBox : public QListWidget {
    Q_OBJECT
public:
    explicit ListBox(QWidget* parent);
    ~ListBox() override;

    // Appends a line of Windows-1252 text at the end.
    void addLine(std::string_view cp1252);
    // The bytes of the line an entry was made from by addLine; empty for any other entry.
    std::string line(int row) const;
    // Removes every entry and the bytes of every line.
    void clearLines();

    // The stored bytes of line `index`, in the order lines were added.
    std::string_view storedLine(std::size_t index) const;

signals:
    void clicked();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::string bytes_;
    std::vector<std::size_t> ends_;  // where each line's bytes end in bytes_
};

}  // namespace korvalen::ui
