#pragma once

#include <optional>

#include "app/CommandLine.h"
#include "platform/ProfileWriterBatching.h"
#include "platform/ProfileWriterOverFiles.h"
#include "platform/linux/DataLocation.h"
#include "platform/linux/LinuxFileSystem.h"
#include "platform/linux/LinuxRuntime.h"
#include "platform/linux/OfflineAudit.h"

// What every Linux run does before its windows or its command: the Windows it looks at, what the user
// hears about it, and the file services over it.
namespace korvalen::hosts {

// The prefix, or with --windows-root a mounted installation. When it cannot be used, says why on
// standard error and gives nothing.
std::optional<platform::linux_env::RunEnvironment> chooseWindows(const CommandLine& commandLine,
                                                                 const platform::linux_env::DataLocation& location);

// Said once on standard error: what an audit reads from where, a prefix that maps no C:, a data
// folder every user may write in.
void tellRunNotices(const platform::linux_env::RunEnvironment& run, const CommandLine& commandLine,
                    const platform::linux_env::DataLocation& location);

// Files, the runtime and the database's writer over the chosen Windows. The environment must outlive
// them.
struct LinuxFileServices {
    LinuxFileServices(const platform::linux_env::WindowsEnvironment& environment,
                      const platform::linux_env::DataLocation& location)
        : files(environment), runtime(environment, location) {}

    platform::linux_env::LinuxFileSystem files;
    platform::linux_env::LinuxRuntime runtime;
    platform::ProfileWriterOverFiles profileFiles{files};
    // A scan's records go into the database in a few atomic replacements instead of one each.
    platform::BatchingProfileWriter profile{profileFiles, files};
};

}  // namespace korvalen::hosts
