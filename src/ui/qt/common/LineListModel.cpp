#include "ui/qt/common/LineListModel.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "ui/qt/common/QtText.h"

namespace korvalen::ui {

namespace {

// Large enough that a block's waste at its end is small beside it, small enough that a short list
// keeps little memory.
constexpr std::size_t kBlockBytes = std::size_t{64} << 10;

}  // namespace

LineListModel::LineListModel(QObject* parent) : QAbstractListModel(parent) {}

LineListModel::~LineListModel() = default;

int LineListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(places_.size());
}

QVariant LineListModel::data(const QModelIndex& index, int role) const {
    if (role != Qt::DisplayRole || !checkIndex(index, CheckIndexOption::IndexIsValid)) return {};
    return toQString(line(index.row()));
}

char* LineListModel::room(std::size_t size) {
    if (blocks_.empty() || blocks_.back().capacity - blocks_.back().size < size) {
        // A line longer than a block has a block of its own.
        const std::size_t capacity = std::max(size, kBlockBytes);
        blocks_.push_back(Block{std::make_unique_for_overwrite<char[]>(capacity), 0, capacity});
    }
    Block& block = blocks_.back();
    char* at = block.bytes.get() + block.size;
    block.size += size;
    return at;
}

void LineListModel::append(std::string_view cp1252) {
    // Rows are counted in int, places in 32 bits: a list that full takes no more.
    if (places_.size() >= static_cast<std::size_t>(std::numeric_limits<int>::max()) ||
        cp1252.size() > std::numeric_limits<std::uint32_t>::max()) {
        return;
    }
    const int row = static_cast<int>(places_.size());
    // Stored whole before the views hear of the row, so that none asks for a half-made one.
    char* at = room(cp1252.size());
    if (!cp1252.empty()) std::memcpy(at, cp1252.data(), cp1252.size());
    beginInsertRows(QModelIndex(), row, row);
    places_.push_back(
        Place{static_cast<std::uint32_t>(blocks_.size() - 1), static_cast<std::uint32_t>(blocks_.back().size)});
    endInsertRows();
}

std::string_view LineListModel::line(int row) const {
    if (row < 0 || static_cast<std::size_t>(row) >= places_.size()) return {};
    const Place& place = places_[static_cast<std::size_t>(row)];
    std::uint32_t begin = 0;
    if (row > 0) {
        const Place& before = places_[static_cast<std::size_t>(row) - 1];
        if (before.block == place.block) begin = before.end;
    }
    return {blocks_[place.block].bytes.get() + begin, place.end - begin};
}

void LineListModel::clear() {
    beginResetModel();
    std::deque<Place>().swap(places_);
    std::vector<Block>().swap(blocks_);
    endResetModel();
}

}  // namespace korvalen::ui
