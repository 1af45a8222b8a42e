#include "ui/qt/common/ListBox.h"

#include <QGuiApplication>
#include <QItemSelectionModel>

#include "ui/qt/common/LineListModel.h"

namespace korvalen::ui {

ListBox::ListBox(QWidget* parent) : QListView(parent), lines_(new LineListModel(this)) {
    setModel(lines_);
    setSelectionMode(QAbstractItemView::SingleSelection);
    // Every line is one line of text in the list's font: no need to measure each of thousands.
    setUniformItemSizes(true);
    connect(this, &QAbstractItemView::clicked, this, [this] { emit clicked(); });
    // A press selects before the click is complete; the click itself reports it on release.
    connect(selectionModel(), &QItemSelectionModel::currentChanged, this, [this](const QModelIndex& current) {
        const bool chosen = current.isValid() && selectionModel()->isSelected(current);
        if (chosen && QGuiApplication::mouseButtons() == Qt::NoButton) emit clicked();
    });
}

ListBox::~ListBox() = default;

void ListBox::addLine(std::string_view cp1252) { lines_->append(cp1252); }

std::string ListBox::line(int row) const { return std::string(lines_->line(row)); }

void ListBox::clearLines() { lines_->clear(); }

int ListBox::count() const { return lines_->rowCount(); }

int ListBox::currentRow() const { return currentIndex().row(); }

void ListBox::setCurrentRow(int row) {
    selectionModel()->setCurrentIndex(lines_->index(row), QItemSelectionModel::ClearAndSelect);
}

int ListBox::selectedRow() const {
    const QModelIndexList selected = selectionModel()->selectedIndexes();
    return selected.isEmpty() ? -1 : selected.front().row();
}

void ListBox::paintEvent(QPaintEvent* event) {
    executeDelayedItemsLayout();
    QListView::paintEvent(event);
}

}  // namespace korvalen::ui
