#pragma once

#include <vector>

#include "autostart/AutostartEntry.h"
#include "autostart/AutostartListing.h"
#include "autostart/RegistryLocations.h"

namespace korvalen::autostart {

// The Startup folders (all users', then the user's) and the scheduled tasks, each file read with
// the readers given.
std::vector<AutostartLocation> ListFolderLocations(const ListingContext& context, const FileReaders& readers);

}  // namespace korvalen::autostart
