#pragma once

#include <optional>
#include <string>

#include "platform/linux/WindowsEnvironment.h"

namespace korvalen::platform::linux_env {

// Said once at the start when the Windows environment maps no C: drive, which otherwise shows only
// as a scan that finds nothing and a registry page of headers: which prefix was looked for, and how
// to point Korvalen at one or at a mounted Windows disk. `fromVariable`: the prefix came from
// $WINEPREFIX, not the default ~/.wine. Nothing when C: is mapped.
std::optional<std::string> unmappedDriveCNotice(const WindowsEnvironment& environment, bool fromVariable);

}  // namespace korvalen::platform::linux_env
