#pragma once

#include <string>
#include <utility>
#include <vector>

namespace korvalen::autostart {

// Whether the file an entry starts is there on the Windows being looked at.
enum class FileState {
    Found,
    NotFound,  // the classic sign of a leftover or hijackable entry
    Unknown,   // no file could be told from the command (empty, a bare verb), or it could not be looked for
};

// One thing Windows starts from one location. Text is Windows-1252, as everywhere in core.
struct AutostartEntry {
    std::string name;     // value name, service key name, file name in a Startup folder, task path
    std::string command;  // the command, image path or link target as stored, arguments included
    std::string image;    // the Windows path of the file it starts: variables expanded, quotes and
                          // arguments off; empty when none can be told
    FileState file = FileState::Unknown;
    // What else the location says of it, in a fixed order per location, e.g. {"Start", "2"},
    // {"Type", "16"}, {"Enabled", "yes"}, {"Triggers", "logon, boot"}, {"Arguments", "..."}.
    std::vector<std::pair<std::string, std::string>> details;
};

// How far a location could be read.
enum class LocationState {
    Listed,   // read whole (possibly with no entries)
    Missing,  // the key or folder does not exist: listed as empty, never an error
    Refused,  // it exists and may not be read (administrator rights needed): `reason` says so
    Damaged,  // partly or not at all readable: what could be read is in `entries`, `reason` says why
};

// One location, e.g. "HKLM\Software\Microsoft\Windows\CurrentVersion\Run (32-bit)" or
// "Startup folder (all users)", with its entries in the order they were found.
struct AutostartLocation {
    std::string group;  // the report's heading it is listed under: "Run keys", "Winlogon", "Services", ...
    std::string place;  // the key path with its hive ("HKLM\...", "HKCU\...") or the folder's Windows path
    std::string view;   // "64-bit", "32-bit" or "" where the registry view does not apply
    LocationState state = LocationState::Listed;
    std::string reason;  // for Refused and Damaged, one line
    // How the place was found when the registry did not name it outright, one line, e.g. "the
    // usual folder: the registry names none"; empty otherwise.
    std::string note;
    std::vector<AutostartEntry> entries;
    // Entries that could not be read (a damaged task file or link): the name and why, one line each.
    std::vector<std::pair<std::string, std::string>> unreadable;
};

struct AutostartReport {
    std::vector<AutostartLocation> locations;  // in the report's fixed order, groups together
};

}  // namespace korvalen::autostart
