#pragma once

#include <map>
#include <string>

#include "platform/Registry.h"

namespace korvalen::autostart {

// The folders of the Windows being looked at, as its registry names them, and the environment
// variables commands are written with. Paths are Windows paths without a trailing backslash.
struct WindowsFolders {
    bool is64Bit = false;       // HKLM\Software\Wow6432Node exists: a 32-bit view to list too
    std::string windows;        // "C:\Windows"
    std::string userProfile;    // empty when neither the user's registry nor the profile list names it
    std::string commonStartup;  // the all-users Startup folder
    std::string userStartup;    // the user's; empty when the user's profile is not known
    bool commonStartupFromRegistry = false;
    bool userStartupFromRegistry = false;
    // Upper-case variable name (no percent signs) -> value; only the variables this Windows has.
    std::map<std::string, std::string> variables;

    std::string system32() const { return windows + "\\System32"; }
};

// Reads the folders from the registry, the usual defaults where it names none.
WindowsFolders FindWindowsFolders(platform::Registry& registry);

// Replaces each %NAME% known to `variables` (without regard to letter case); others stay as written.
std::string ExpandVariables(const std::string& text, const std::map<std::string, std::string>& variables);

}  // namespace korvalen::autostart
