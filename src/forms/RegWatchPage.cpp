#include "forms/RegWatchPage.h"

#include <array>

#include "forms/ClickHandlers.h"
#include "registry/RegClass.h"

namespace korvalen::forms {
namespace {

constexpr std::array<ClickHandler<RegWatchPage>, 2> kClicks = {{
    {"Command1", &RegWatchPage::Command1_Click},
    {"List2", &RegWatchPage::List2_Click},
}};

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

RegWatchPage::RegWatchPage(Program& program, Window& window)
    : program_(program), List2(window.control<ListBox>("List2")), Text4(window.control<TextBox>("Text4")) {}

void RegWatchPage::Command1_Click() {
    // A second listing started in a yield would interleave its lines with this one's.
    ReentryGuard guard(listing_);
    if (!guard) return;
    // The page may be destroyed while the listing yields (the window closes); then it stops.
    const auto watch = lifetime_.watch();
    Program& program = program_;
    ListBox& list = List2;
    RegClass reg(program.services.registry);

    // Lists one key; false when the key could not be opened and the listing must stop.
    auto listKey = [&](platform::HKEY root, const WatchedKey& key, const char* spacer) {
        list.addItem(spacer);
        list.addItem(key.header);
        if (!reg.OpenRegistry(root, key.path)) {
            // Most systems lack some of these keys (none since NT has RunServices): a key that is
            // not there simply has nothing to list. A key that is there but will not open is news.
            if (reg.LastError() == platform::ERROR_FILE_NOT_FOUND) return true;
            program.services.dialogs.msgBox("Couldn't open the registry", platform::MsgBoxButtons::Ok);
            return false;
        }
        const NameListResult values = reg.GetAllValues();
        const auto& names = values.names();
        for (std::uint32_t index = 0; index < names.size(); ++index) {
            const std::string& name = names[index];
            list.addItem(name + " (" + reg.GetValueAt(index, name) + ")");
            program.doEvents();
            if (!watch.alive()) return false;
        }
        reg.CloseRegistry();
        return true;
    };

    list.clear();
    list.addItem("<----------HKEY LOCAL MACHINE---------->");
    for (const auto& key : kMachineKeys) {
        if (!listKey(platform::HKEY_LOCAL_MACHINE, key, "  ")) return;
    }
    list.addItem("");
    list.addItem("<----------HKEY CURRENT USER---------->");
    for (const auto& key : kUserKeys) {
        if (!listKey(platform::HKEY_CURRENT_USER, key, " ")) return;
    }
}

void RegWatchPage::List2_Click() {
    const int row = List2.listIndex();
    if (row < 0) return;
    Text4.setText(List2.list(row));
}

void RegWatchPage::Click(std::string_view control) { dispatchClick(kClicks, *this, control); }

std::vector<std::string_view> RegWatchPage::controlNames() const {
    std::vector<std::string_view> names;
    addControlNames(kClicks, names);
    return names;
}

}  // namespace korvalen::forms
