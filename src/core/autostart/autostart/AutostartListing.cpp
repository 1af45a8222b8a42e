/*
 * Builds the full autostart report: the Windows folders are found once and shared through one
 * context, registry locations come first, then the Startup folders and the scheduled tasks.
 */
#include "autostart/AutostartListing.h"

#include "autostart/FolderLocations.h"
#include "autostart/RegistryLocations.h"
#include "autostart/WindowsFolders.h"

namespace korvalen::autostart {

AutostartReport ListAutostartWith(Program& program, const FileReaders& readers) {
    const WindowsFolders folders = FindWindowsFolders(program.services.registry);
    // The context refers to the local folders, so it is valid only during this call.
    const ListingContext context{program.services.registry, program.services.files, folders};
    AutostartReport report;
    report.locations = ListRegistryLocations(context);
    for (auto& location : ListFolderLocations(context, readers)) report.locations.push_back(std::move(location));
    return report;
}

}  // namespace korvalen::autostart
