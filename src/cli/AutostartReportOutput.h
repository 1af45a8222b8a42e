#pragma once

#include <string>
#include <string_view>

#include "autostart/AutostartEntry.h"

namespace korvalen::cli {

// The full auto-start report as the command line prints it, in UTF-8: a heading per group, each
// location's place and view, its entries with the file each starts and its details; an empty,
// refused or damaged location says so in one line.
std::string AutostartReportText(const autostart::AutostartReport& report);

// The report as a JSON array of locations (README, "autoruns-all"), each line after the first
// indented by `indent`.
std::string AutostartLocationsJson(const autostart::AutostartReport& report, std::string_view indent);

// The words the JSON uses for a file's and a location's state.
std::string_view FileStateName(autostart::FileState state);
std::string_view LocationStateName(autostart::LocationState state);

// An entry as a JSON object on one line: name, command, image, file and details.
std::string AutostartEntryJson(const autostart::AutostartEntry& entry);

}  // namespace korvalen::cli
