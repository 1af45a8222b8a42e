#include "ui/qt/common/ListBox.h"

#include <QGuiApplication>

#include "ui/qt/common/QtText.h"

namespace korvalen::ui {

namespace {

// The role under which an entry hands out its line's bytes as they were added.
constexpr int kLineRole = Qt::UserRole;

// An entry whose text lives in its list's buffer. Values set on the entry itself still win.
class StoredLine final : public QListWidgetItem {
public:
    explicit StoredLine(std::size_t index) : QListWidgetItem(nullptr, QListWidgetItem::UserType), index_(index) {}

    std::size_t index() const { return index_; }

    QVariant data(int role) const override {
        QVariant own = QListWidgetItem::data(role);
        if (own.isValid() || (role != Qt::DisplayRole && role != Qt::EditRole && role != kLineRole)) return own;
        const auto* list = static_cast<const ListBox*>(listWidget());
        if (list == nullptr) return own;
        const std::string_view bytes = list->storedLine(index_);
        if (role == kLineRole) return QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size()));
        return toQString(bytes);
    }

private:
    std::size_t index_;
};

}  // namespace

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

// The entries read the buffer, which goes before the base class deletes them.
ListBox::~ListBox() { clear(); }

void ListBox::addLine(std::string_view cp1252) {
    bytes_.append(cp1252);
    ends_.push_back(bytes_.size());
    // Made whole before the list sees it, so that the view never asks a half-made entry for its text.
    addItem(new StoredLine(ends_.size() - 1));
}

std::string ListBox::line(int row) const {
    const QListWidgetItem* entry = item(row);
    if (entry == nullptr) return {};
    if (const auto* stored = dynamic_cast<const StoredLine*>(entry)) return std::string(storedLine(stored->index()));
    const QByteArray bytes = entry->data(kLineRole).toByteArray();
    return std::string(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

std::string_view ListBox::storedLine(std::size_t index) const {
    if (index >= ends_.size()) return {};
    const std::size_t begin = index == 0 ? 0 : ends_[index - 1];
    return std::string_view(bytes_).substr(begin, ends_[index] - begin);
}

void ListBox::clearLines() {
    clear();
    bytes_.clear();
    bytes_.shrink_to_fit();
    ends_.clear();
    ends_.shrink_to_fit();
}

void ListBox::paintEvent(QPaintEvent* event) {
    executeDelayedItemsLayout();
    QListWidget::paintEvent(event);
}

}  // namespace korvalen::ui
