#pragma once

#include <cstddef>
#include <string_view>

#include "platform/linux/registry/Hive.h"
#include "platform/linux/registry/HiveText.h"

// Reader of the Windows environment's registry files (the text format that starts with
// "WINE REGISTRY Version 2"). The standard library and POSIX memory mapping only, so that a fuzz
// target can build it alone.
namespace korvalen::platform::hive {

// Never throws on bad input: what cannot be read is skipped and noted in diagnostics(). The hive
// keeps `bytes` and points into them.
Hive parseHive(HiveBytes bytes);
// The same over a copy of `text`.
Hive parseHive(std::string_view text);

}  // namespace korvalen::platform::hive
