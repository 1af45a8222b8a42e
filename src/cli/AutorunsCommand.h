#pragma once

#include "app/CommandLine.h"
#include "app/Program.h"
#include "platform/Console.h"
#include "platform/XmlParser.h"

namespace korvalen::cli {

// Prints the registry watcher's listing of the auto-start keys on standard output: as text, the
// lines its list shows after Refresh; as JSON, one entry per value and per key that is missing or
// would not open. The password gate must have been passed. Returns kUnchanged, or kCouldNotRun
// when a key would not open (what was read until then is printed) or the output could not be
// written.
int RunAutorunsCommand(Program& program, platform::Console& console, CommandLine::Format format);

// --autoruns --all: the listing above, then the full auto-start report (its JSON adds a
// "locations" array to the same document). A location that is refused or damaged is shown but
// does not change the exit status.
int RunFullAutorunsCommand(Program& program, platform::Console& console, platform::XmlParser& xml,
                           CommandLine::Format format);

// --autoruns --all --compare: what was added, removed or changed in the full report since the
// saved one at `baselinePath`. kChanged when an entry was added or changed, kUnchanged otherwise,
// kCouldNotRun when the baseline cannot be read or is not such a report.
int RunAutorunsCompareCommand(Program& program, platform::Console& console, platform::XmlParser& xml,
                              const std::string& baselinePath, CommandLine::Format format);

}  // namespace korvalen::cli
