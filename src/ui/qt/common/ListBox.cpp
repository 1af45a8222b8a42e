#include "ui/qt/common/ListBox.h"

#include <QGuiApplication>

namespace korvalen::ui {

ListBox::ListBox(QWidget* parent) : QListWidget(parent) {
    setSelectionMode(QAbstractItemView::SingleSelection);
    connect(this, &QListWidget::itemClicked, this, &ListBox::clicked);
    // A press selects before the click is complete; the click itself reports it on release.
    connect(this, &QListWidget::currentRowChanged, this, [this](int row) {
        const QListWidgetItem* current = item(row);
        const bool chosen = current != nullptr && current->isSelected();
        if (chosen && QGuiApplication::mouseButtons() == Qt::NoButton) emit clicked();
    });
}

void ListBox::paintEvent(QPaintEvent* event) {
    executeDelayedItemsLayout();
    QListWidget::paintEvent(event);
}

}  // namespace korvalen::ui
