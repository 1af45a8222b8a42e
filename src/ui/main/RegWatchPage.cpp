#include "ui/main/RegWatchPage.h"

#include <QFont>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <array>

#include "registry/RegClass.h"
#include "ui/common/Controls.h"
#include "ui/common/ListBox.h"
#include "ui/common/QtText.h"
#include "ui/common/Twips.h"

namespace korvalen::ui {
namespace {

// List entries keep the line's own bytes, so a line reads back exactly as it was built.
constexpr int kLineRole = Qt::UserRole;

struct WatchedKey {
    const char* header;
    const char* path;
};

constexpr std::array<WatchedKey, 5> kMachineKeys = {{
    {"|--Loaded in RUN--|", "Software\\Microsoft\\Windows\\CurrentVersion\\Run"},
    {"|--Loaded in RUN ONCE--|", "Software\\Microsoft\\Windows\\CurrentVersion\\RunOnce"},
    {"|--Loaded in RUN ONCE EX--|", "Software\\Microsoft\\Windows\\CurrentVersion\\RunOnceEx"},
    {"|--Loaded in RUN SERVICES--|", "Software\\Microsoft\\Windows\\CurrentVersion\\RunServices"},
    {"|--Loaded in RUN SERVICES ONCE--|", "Software\\Microsoft\\Windows\\CurrentVersion\\RunServicesOnce"},
}};

constexpr std::array<WatchedKey, 2> kUserKeys = {{
    {"|--Loaded in RUN--|", "Software\\Microsoft\\Windows\\CurrentVersion\\Run"},
    {"|--Loaded in RUN ONCE--|", "Software\\Microsoft\\Windows\\CurrentVersion\\RunOnce"},
}};

}  // namespace

RegWatchPage::RegWatchPage(Program& program, QWidget* parent) : PageFrame(parent), program_(program) {
    setObjectName(QStringLiteral("regF"));
    setTitle(QStringLiteral("Registry Watcher - What's being loaded behind your back?"));
    setGeometry(twipsRect(120, 360, 5055, 3375));

    Command1 = makeButton(this, "Command1", "Refresh", twipsRect(120, 240, 975, 255));

    List2 = new ListBox(this);
    List2->setObjectName(QStringLiteral("List2"));
    List2->setGeometry(twipsRect(120, 600, 4815, 2400));

    Text4 = new QLineEdit(this);
    Text4->setObjectName(QStringLiteral("Text4"));
    Text4->setGeometry(twipsRect(120, 3000, 4815, 285));
    // Where the font is not installed, the style hint makes the font match settle on a serif face.
    QFont serif(QStringLiteral("MS Serif"));
    serif.setStyleHint(QFont::Serif);
    Text4->setFont(serif);

    connect(Command1, &QPushButton::clicked, this, &RegWatchPage::Command1_Click);
    connect(List2, &ListBox::clicked, this, &RegWatchPage::List2_Click);
}

void RegWatchPage::addLine(const std::string& line) {
    auto* item = new QListWidgetItem(toQString(line), List2);
    item->setData(kLineRole, QByteArray(line.data(), static_cast<qsizetype>(line.size())));
}

std::string RegWatchPage::lineAt(int row) const {
    const QListWidgetItem* item = List2->item(row);
    if (item == nullptr) return {};
    const QByteArray bytes = item->data(kLineRole).toByteArray();
    return std::string(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

int RegWatchPage::lineCount() const { return List2->count(); }

void RegWatchPage::Command1_Click() {
    // A second listing started in a yield would interleave its lines with this one's.
    if (listing_) return;
    listing_ = true;
    // The page may be destroyed while the listing yields (the window closes); then it stops.
    const QPointer<RegWatchPage> alive(this);
    RegClass reg(program_.services.registry);

    // Lists one key; false when the key could not be opened and the listing must stop.
    auto listKey = [&](platform::HKEY root, const WatchedKey& key, const char* spacer) {
        addLine(spacer);
        addLine(key.header);
        if (!reg.OpenRegistry(root, key.path)) {
            // Most systems lack some of these keys (none since NT has RunServices): a key that is
            // not there simply has nothing to list. A key that is there but will not open is news.
            if (reg.LastError() == platform::ERROR_FILE_NOT_FOUND) return true;
            program_.services.dialogs.msgBox("Couldn't open the registry", platform::MsgBoxButtons::Ok);
            return false;
        }
        const NameListResult values = reg.GetAllValues();
        for (const std::string& name : values.names()) {
            addLine(name + " (" + reg.GetValue(name) + ")");
            program_.doEvents();
            if (!alive) return false;
        }
        reg.CloseRegistry();
        return true;
    };

    auto run = [&] {
        List2->clear();
        addLine("<----------HKEY LOCAL MACHINE---------->");
        for (const auto& key : kMachineKeys) {
            if (!listKey(platform::HKEY_LOCAL_MACHINE, key, "  ")) return;
        }
        addLine("");
        addLine("<----------HKEY CURRENT USER---------->");
        for (const auto& key : kUserKeys) {
            if (!listKey(platform::HKEY_CURRENT_USER, key, " ")) return;
        }
    };
    run();
    if (alive) listing_ = false;
}

void RegWatchPage::List2_Click() {
    const int row = List2->currentRow();
    if (row < 0) return;
    Text4->setText(toQString(lineAt(row)));
}

}  // namespace korvalen::ui
