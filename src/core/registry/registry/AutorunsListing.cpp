#include "registry/AutorunsListing.h"

#include <algorithm>
#include <array>

#include "registry/RegClass.h"

namespace korvalen {
namespace {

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

bool ListAutoruns(Program& program, AutorunsListing& listing) {
    RegClass reg(program.services.registry);

    // Lists one key; false when the listing must stop.
    auto listKey = [&](platform::HKEY root, const char* hive, const WatchedKey& key, const char* spacer) {
        listing.addLine(spacer);
        listing.addLine(key.header);
        if (!reg.OpenRegistry(root, key.path)) {
            // Most systems lack some of these keys (none since NT has RunServices): a key that is
            // not there simply has nothing to list. A key that is there but will not open is news.
            if (reg.LastError() == platform::ERROR_FILE_NOT_FOUND) {
                listing.keyMissing(hive, key.path);
                return true;
            }
            listing.keyRefused(hive, key.path, reg.LastError());
            program.services.dialogs.msgBox("Couldn't open the registry", platform::MsgBoxButtons::Ok);
            return false;
        }
        const NameListResult values = reg.GetAllValues();
        const auto& names = values.names();
        for (std::uint32_t index = 0; index < names.size(); ++index) {
            const std::string& name = names[index];
            AutorunsValue value{hive, key.path, name, std::nullopt, {}};
            std::uint32_t type = 0;
            value.data = reg.GetValueAt(index, name, &type);
            // The type is left as it was when the value could not be read.
            if (!value.data.empty() || type != 0) value.type = type;
            listing.value(value);
            listing.addLine(name + " (" + value.data + ")");
            program.doEvents();
            if (!listing.goOn()) return false;
        }
        reg.CloseRegistry();
        return true;
    };

    listing.addLine("<----------HKEY LOCAL MACHINE---------->");
    for (const auto& key : kMachineKeys) {
        if (!listKey(platform::HKEY_LOCAL_MACHINE, "HKEY_LOCAL_MACHINE", key, "  ")) return false;
    }
    listing.addLine("");
    listing.addLine("<----------HKEY CURRENT USER---------->");
    // Stops at the first key that ends the listing.
    return std::ranges::all_of(kUserKeys, [&](const WatchedKey& key) {
        return listKey(platform::HKEY_CURRENT_USER, "HKEY_CURRENT_USER", key, " ");
    });
}

}  // namespace korvalen
