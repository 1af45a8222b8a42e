#pragma once

#include <vector>

#include "autostart/AutostartEntry.h"
#include "autostart/WindowsFolders.h"
#include "platform/FileSystem.h"
#include "platform/Registry.h"

namespace korvalen::autostart {

struct ListingContext {
    platform::Registry& registry;
    platform::FileSystem& files;
    const WindowsFolders& folders;
};

// Run keys, Winlogon, debuggers and Active Setup, in the machine's view and, on a 64-bit
// Windows, in the 32-bit one too; then the services, drivers and boot programs of the control set
// in use. Each location in the report's order.
std::vector<AutostartLocation> ListRegistryLocations(const ListingContext& context);

}  // namespace korvalen::autostart
