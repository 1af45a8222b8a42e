#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "autostart/AutostartEntry.h"

namespace korvalen::cli {

// Reads a saved `--autoruns --all --format json` back (UTF-8) into the program's Windows-1252
// report. A document that is not such a report gives nullopt and one line in `error`.
std::optional<autostart::AutostartReport> ReadSavedAutostartReport(std::string_view json, std::string* error);

// One entry that differs: `before` is empty for an added entry, `after` for a removed one.
struct AutostartChange {
    std::string place;
    std::string view;
    std::optional<autostart::AutostartEntry> before;
    std::optional<autostart::AutostartEntry> after;
};

// A location, or an item of one (a link or task file), that can no longer be read: what it held
// may still start, unseen by the report.
struct AutostartUnreadable {
    std::string place;
    std::string view;
    std::string name;  // the item's; empty for the location itself
    std::string reason;
};

struct AutostartDifferences {
    std::vector<AutostartChange> added;    // in the order of the report now
    std::vector<AutostartChange> removed;  // in the baseline's order
    std::vector<AutostartChange> changed;  // in the order of the report now
    // Refused or damaged now and not in the baseline, in the order of the report now.
    std::vector<AutostartUnreadable> unreadable;
};

// An entry is the same entry when its location's place and view and its name match (the n-th of
// a name repeated in one location matches the n-th); it changed when its command, image, file
// state or details differ. A location refused or damaged now that was not in the baseline, and an
// item unreadable now that was not, are differences too.
AutostartDifferences CompareAutostartReports(const autostart::AutostartReport& baseline,
                                             const autostart::AutostartReport& now);

// The differences as the command line prints them, in UTF-8.
std::string AutostartDifferencesText(const AutostartDifferences& differences);
std::string AutostartDifferencesJson(const AutostartDifferences& differences);

}  // namespace korvalen::cli
