#include <QApplication>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "ui/qt/common/ListBox.h"
#include "ui/qt/common/QtText.h"

// The list box's lines live in blocks of its model, not in an object each: what goes in must come
// back the same, whatever the lines' lengths and however the blocks fall.
using namespace korvalen;

namespace {

// Lines of every byte but the zero, of lengths that fall across the model's blocks at varied
// places, with empty lines and one longer than a block among them.
std::vector<std::string> someLines(int count, std::uint32_t state) {
    std::vector<std::string> lines;
    for (int i = 0; i < count; ++i) {
        state = state * 1103515245u + 12345u;
        std::string line(state >> 26, '\0');  // 0 to 63 bytes
        for (char& c : line) {
            state = state * 1103515245u + 12345u;
            c = static_cast<char>(1 + (state >> 16) % 255);
        }
        lines.push_back(line);
    }
    lines.insert(lines.begin() + count / 2, std::string(100 << 10, '\xe9'));
    return lines;
}

void expectLines(const ui::ListBox& list, const std::vector<std::string>& lines) {
    ASSERT_EQ(list.count(), static_cast<int>(lines.size()));
    for (int row = 0; row < list.count(); ++row) {
        const auto& expected = lines[static_cast<std::size_t>(row)];
        ASSERT_EQ(list.line(row), expected) << row;
        ASSERT_EQ(list.model()->index(row, 0).data().toString(), ui::toQString(expected)) << row;
    }
    EXPECT_EQ(list.line(list.count()), "");
    EXPECT_EQ(list.line(-1), "");
}

TEST(ListBox, LinesAddedWhileShownReadBackByteForByteAlsoAfterAClearAndRefill) {
    ui::ListBox list(nullptr);
    list.resize(200, 100);
    list.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&list));
    for (std::uint32_t start : {1u, 2u}) {
        list.clearLines();
        EXPECT_EQ(list.count(), 0);
        const auto lines = someLines(6000, start);
        for (std::size_t i = 0; i < lines.size(); ++i) {
            list.addLine(lines[i]);
            if (i % 500 == 0) list.repaint();
        }
        expectLines(list, lines);
    }
}

TEST(ListBox, EachLineArrivesAsOneInsertedRowAndLeavesTheChosenLineAlone) {
    ui::ListBox list(nullptr);
    for (const char* line : {"a", "b", "c"}) list.addLine(line);
    list.setCurrentRow(1);
    ASSERT_EQ(list.selectedRow(), 1);

    QSignalSpy inserted(list.model(), &QAbstractItemModel::rowsInserted);
    QSignalSpy clicked(&list, &ui::ListBox::clicked);
    for (const char* line : {"d", "e", "f"}) list.addLine(line);
    ASSERT_EQ(inserted.count(), 3);
    for (int k = 0; k < inserted.count(); ++k) {
        EXPECT_EQ(inserted[k][1].toInt(), 3 + k);
        EXPECT_EQ(inserted[k][2].toInt(), 3 + k);
    }
    EXPECT_EQ(list.selectedRow(), 1);
    EXPECT_EQ(list.currentRow(), 1);
    EXPECT_EQ(clicked.count(), 0);

    list.clearLines();
    EXPECT_EQ(list.selectedRow(), -1);
    EXPECT_EQ(list.currentRow(), -1);
    EXPECT_EQ(clicked.count(), 0);
}

}  // namespace
