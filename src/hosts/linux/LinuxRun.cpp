/*
 * Takes the two steps every Linux run makes before it opens windows or runs a command.
 * chooseWindows turns the root and user options into a run environment and reports a failure on
 * standard error. tellRunNotices then prints what the user should hear about that choice; it reads
 * the environment chooseWindows returned, so the calls come in that order.
 */
#include "hosts/linux/LinuxRun.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>
#include <variant>

#include "platform/linux/PrefixNotice.h"

namespace korvalen::hosts {

using platform::linux_env::DataLocation;
using platform::linux_env::RunEnvironment;

std::optional<RunEnvironment> chooseWindows(const CommandLine& commandLine, const DataLocation& location) {
    // The result holds either the environment or an error message as a string, and the string case
    // is checked first.
    auto chosen = platform::linux_env::chooseRunEnvironment(commandLine.windowsRoot, commandLine.windowsUser,
                                                            location.applicationFolder);
    if (const auto* error = std::get_if<std::string>(&chosen)) {
        std::fprintf(stderr, "%s\n", error->c_str());
        return std::nullopt;
    }
    // The environment is moved out of the variant into the optional.
    return std::move(std::get<RunEnvironment>(chosen));
}

void tellRunNotices(const RunEnvironment& run, const CommandLine& commandLine, const DataLocation& location) {
    if (!run.notice.empty()) std::fprintf(stderr, "%s\n", run.notice.c_str());
    // The unmapped-C: notice applies only to a prefix that was found, not to a root given with
    // --windows-root. It is told whether the prefix came from a non-empty WINEPREFIX.
    if (!commandLine.windowsRoot) {
        const char* prefixVariable = ::getenv("WINEPREFIX");
        const bool fromVariable = prefixVariable != nullptr && prefixVariable[0] != '\0';
        if (const auto unmapped = platform::linux_env::unmappedDriveCNotice(run.environment, fromVariable)) {
            std::fprintf(stderr, "%s\n", unmapped->c_str());
        }
    }
    // The data-folder warning comes last, whichever Windows was chosen.
    if (const auto warning = location.openFolderWarning()) std::fprintf(stderr, "%s\n", warning->c_str());
}

}  // namespace korvalen::hosts
