#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "app/Program.h"

namespace korvalen {

// One value of an auto-start key, as the listing read it.
struct AutorunsValue {
    std::string hive;                   // "HKEY_LOCAL_MACHINE" or "HKEY_CURRENT_USER"
    std::string key;                    // the key's path under the hive
    std::string name;                   // as listed; "?" where the code page cannot hold a character
    std::optional<std::uint32_t> type;  // nullopt when the value could not be read
    std::string data;                   // the display text of its data (RegClass::GetValueAt)
};

// Where the auto-start listing goes: each line of the registry watcher's list, and beside the
// lines what they stand for.
class AutorunsListing {
public:
    virtual ~AutorunsListing() = default;
    virtual void addLine(const std::string& line) = 0;
    // Just before the value's line.
    virtual void value(const AutorunsValue& value) = 0;
    // After the key's header line, when the key does not exist.
    virtual void keyMissing(const std::string& hive, const std::string& key) = 0;
    // After the key's header line, when the key exists and cannot be opened: the listing stops.
    virtual void keyRefused(const std::string& hive, const std::string& key, long error) = 0;
    // After each value's line and the yield that follows it: false ends the listing there.
    virtual bool goOn() = 0;
};

// Lists the values of the auto-start keys of the local machine and of the current user, each with
// its data, in the registry watcher's order, headers and spacers. A key that exists but cannot be
// opened is said in a message box ("Couldn't open the registry") and ends the listing. Returns
// false when the listing ended before its last key.
bool ListAutoruns(Program& program, AutorunsListing& listing);

}  // namespace korvalen
