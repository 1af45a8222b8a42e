/*
 * The application-watcher page. It lists window titles through FuncMod::ListOpenWindows and keeps
 * each title's bytes on its list item. Clicking an entry looks that window up by title and shows
 * its class name and process id. Activate and Close App find their target from the class-name
 * label plus the selected title, or from the typed title alone when that label is blank. Close App
 * asks first, sends WM_CLOSE only on Yes, and then always refreshes the list.
 */
#include "ui/main/AppWatchPage.h"

#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <array>

#include "text/Text.h"
#include "ui/common/QtText.h"
#include "ui/common/Controls.h"
#include "ui/common/ListBox.h"
#include "ui/common/Twips.h"
#include "windows/ListOpenWindows.h"

namespace korvalen::ui {
namespace {

// Capacity of the class-name buffer in chars, including the terminator.
constexpr int kNameBuffer = 255;
// Length of "Class Name: ", the prefix the target lookup cuts off the label again.
constexpr std::size_t kClassPrefixLength = 12;
// List entries keep the title's own bytes, so a title reads back exactly as the desktop gave it.
constexpr int kTitleRole = Qt::UserRole;

}  // namespace

AppWatchPage::AppWatchPage(Program& program, QWidget* parent) : PageFrame(parent), program_(program) {
    setObjectName(QStringLiteral("appF"));
    setTitle(QStringLiteral("Application Watcher - What's running that you can't \"see\"?"));
    setGeometry(twipsRect(120, 360, 5055, 3375));

    txtTitle = new QLineEdit(QStringLiteral("Enter Window Title Here!"), this);
    txtTitle->setObjectName(QStringLiteral("txtTitle"));
    txtTitle->setGeometry(twipsRect(120, 240, 4020, 285));

    cmdRefresh = makeButton(this, "cmdRefresh", "&Refresh", twipsRect(4200, 240, 840, 300));
    cmdActivate = makeButton(this, "cmdActivate", "&Activate", twipsRect(4200, 1080, 840, 300));
    Command4 = makeButton(this, "Command4", "Close App", twipsRect(4200, 1800, 855, 315));

    lstOpenWindows = new ListBox(this);
    lstOpenWindows->setObjectName(QStringLiteral("lstOpenWindows"));
    lstOpenWindows->setGeometry(twipsRect(120, 600, 4020, 1620));

    lblClassName = makeLabel(this, "lblClassName", "", twipsRect(45, 2280, 5625, 195));
    lblCount = makeLabel(this, "lblCount", "", twipsRect(45, 2640, 5625, 195));
    lblProcessID = makeLabel(this, "lblProcessID", "", twipsRect(120, 2880, 1860, 225));

    connect(cmdRefresh, &QPushButton::clicked, this, &AppWatchPage::cmdRefresh_Click);
    connect(cmdActivate, &QPushButton::clicked, this, &AppWatchPage::cmdActivate_Click);
    connect(Command4, &QPushButton::clicked, this, &AppWatchPage::Command4_Click);
    connect(lstOpenWindows, &ListBox::clicked, this, &AppWatchPage::lstOpenWindows_Click);
}

void AppWatchPage::cmdRefresh_Click() {
    lstOpenWindows->clear();
    // The count shown comes from ListOpenWindows, not from the list's rows; the callback adds one
    // entry per title.
    const auto count = FuncMod::ListOpenWindows(program_, [this](const std::string& title) {
        auto* item = new QListWidgetItem(toQString(title), lstOpenWindows);
        item->setData(kTitleRole, QByteArray(title.data(), static_cast<qsizetype>(title.size())));
    });
    lblCount->setText(QString::number(count) + QStringLiteral(" open Windows."));
}

void AppWatchPage::lstOpenWindows_Click() {
    const std::string title = selectedTitle();
    txtTitle->setText(toQString(title));

    auto& desktop = program_.services.desktop;
    const platform::HWND window = desktop.FindWindowA(nullptr, title.c_str());
    std::array<char, kNameBuffer> buffer{};
    desktop.GetClassNameA(window, buffer.data(), kNameBuffer);
    // Forces a terminator even if GetClassNameA filled the whole buffer, so className never reads
    // past it.
    buffer.back() = '\0';
    const std::string className(buffer.data());

    std::uint32_t processId = 0;
    // An empty class name is taken as "not found", and the process id is then shown as 0.
    if (className.empty()) {
        lblClassName->setText(QStringLiteral("Window Not Found!!!"));
    } else {
        lblClassName->setText(QStringLiteral("Class Name: ") + toQString(className));
        desktop.GetWindowThreadProcessId(window, &processId);
    }
    lblProcessID->setText(QStringLiteral("ProcessID: ") + QString::number(processId));
}

platform::HWND AppWatchPage::targetWindow() {
    auto& desktop = program_.services.desktop;
    const std::string caption = fromQString(lblClassName->text());
    // A blank class label, for example before any entry was clicked, means the typed title alone
    // picks the window.
    if (text::trimBlanks(caption).empty()) {
        const std::string title = text::trimBlanks(fromQString(txtTitle->text()));
        return desktop.FindWindowA(nullptr, title.c_str());
    }
    // Cuts the 12-character prefix back off, so "Class Name: Notepad" gives "Notepad". A label no
    // longer than the prefix gives an empty class.
    const std::string className = caption.size() > kClassPrefixLength ? caption.substr(kClassPrefixLength) : "";
    // Matches on both class and the selected entry's title, not the typed one.
    return desktop.FindWindowA(className.c_str(), selectedTitle().c_str());
}

void AppWatchPage::cmdActivate_Click() {
    const platform::HWND window = targetWindow();
    // 0 means no window was found, and then nothing is raised.
    if (window != 0) program_.services.desktop.BringWindowToTop(window);
}

void AppWatchPage::Command4_Click() {
    const platform::HWND window = targetWindow();
    const std::string question =
        "Are you sure you want to close " + fromQString(txtTitle->text()) + "(" + std::to_string(window) + ")";
    if (program_.services.dialogs.msgBox(question, platform::MsgBoxButtons::YesNo) == platform::MsgBoxAnswer::Yes) {
        program_.services.desktop.SendMessageA(window, platform::WM_CLOSE, 0, 0);
    }
    // Refreshes whether or not the user said Yes, so a window that closed leaves the list.
    cmdRefresh_Click();
}

std::string AppWatchPage::selectedTitle() const {
    const auto selected = lstOpenWindows->selectedItems();
    // With several entries selected, the first one is used.
    if (selected.isEmpty()) return {};
    const QByteArray bytes = selected.front()->data(kTitleRole).toByteArray();
    return std::string(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

}  // namespace korvalen::ui
