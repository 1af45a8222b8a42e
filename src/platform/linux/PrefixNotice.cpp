/*
 * Builds the startup notice for an environment with no C: drive, naming which prefix was looked
 * for and why it gave none.
 */
#include "platform/linux/PrefixNotice.h"

namespace korvalen::platform::linux_env {

std::optional<std::string> unmappedDriveCNotice(const WindowsEnvironment& environment, bool fromVariable) {
    if (environment.driveRoot('C')) return std::nullopt;
    const std::string origin = fromVariable ? "$WINEPREFIX" : "the default, as $WINEPREFIX is not set";
    std::string where;
    // The cases are tested in order: an empty prefix means no home folder was found, a prefix that
    // does not exist comes next, and otherwise the prefix exists but lacks the dosdevices/c: link.
    if (environment.prefix().empty()) {
        where = "no Windows environment was found (no home folder to look for ~/.wine in)";
    } else if (!environment.hasPrefix()) {
        where = "the Windows environment " + environment.prefix().string() + " (" + origin + ") does not exist";
    } else {
        where = "the Windows environment " + environment.prefix().string() + " (" + origin +
                ") has no dosdevices/c: linking to a folder";
    }
    return "korvalen: C: is not mapped: " + where +
           ".\n"
           "  The integrity checker finds no system files and the registry watcher shows only its headers.\n"
           "  Set WINEPREFIX to a Wine-style prefix (its dosdevices/c: links to the C: drive), or audit a "
           "mounted Windows disk with --windows-root DIR.";
}

}  // namespace korvalen::platform::linux_env
