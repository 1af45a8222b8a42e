#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <variant>

#include "platform/Registry.h"
#include "platform/linux/WindowsEnvironment.h"

namespace korvalen::platform::linux_env {

// What one run reads as its Windows: the Wine-style prefix and its text hives, as always; or, for
// an offline audit, a mounted Windows installation's root as C: and its binary hives.
struct RunEnvironment {
    WindowsEnvironment environment;
    std::unique_ptr<Registry> registry;
    // The integrity database's name in the application folder: each audited installation has its own.
    std::string integrityFileName = "Integrity.dat";
    // Said once at the start of an audit: what is read from where. Empty otherwise.
    std::string notice;
};

// Without a root, the process environment's prefix. With one, the installation, checked first; the
// error is one line for the user. `applicationFolder` is where the data files are kept, named to the
// user as the home of the audit's records.
std::variant<RunEnvironment, std::string> chooseRunEnvironment(const std::optional<std::string>& windowsRoot,
                                                               const std::optional<std::string>& windowsUser,
                                                               const std::filesystem::path& applicationFolder);

}  // namespace korvalen::platform::linux_env
