#pragma once

#include <QAbstractListModel>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <string_view>
#include <vector>

namespace korvalen::ui {

// Lines of Windows-1252 text as a list's rows, made into text only when a view asks for one.
//
// A scan lists a line per file, a hundred thousand of them in a large folder, so nothing is kept
// per line but its place: the bytes go one after another into blocks of a fixed size, which are
// never moved or copied as the list grows (a single growing buffer would hold its old and new
// copies at once, and double the peak for a moment).
class LineListModel final : public QAbstractListModel {
public:
    explicit LineListModel(QObject* parent);
    ~LineListModel() override;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    // The line's text for Qt::DisplayRole; nothing for any other role.
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

    // Adds a row at the end, announced to views as the one row it is.
    void append(std::string_view cp1252);
    // The bytes of a row as they were added; empty for a row out of range.
    std::string_view line(int row) const;
    // Removes every row and gives back the memory of their bytes.
    void clear();

private:
    struct Place {
        std::uint32_t block;
        std::uint32_t end;  // where the line ends in its block; it begins where the line before ends, if that
                            // one is in the same block, or else at the block's start
    };
    struct Block {
        std::unique_ptr<char[]> bytes;
        std::size_t size = 0;
        std::size_t capacity = 0;
    };

    char* room(std::size_t size);

    std::vector<Block> blocks_;
    std::deque<Place> places_;  // grows in small pieces too, never copied whole
};

}  // namespace korvalen::ui
