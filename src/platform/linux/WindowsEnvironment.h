#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <string>

namespace korvalen::platform::linux_env {

// The Windows environment on disk: drive letters map to host folders the way a Wine-style prefix
// lays them out (<prefix>/dosdevices/c: -> ../drive_c); Z: is the host root unless the prefix maps
// it. Windows paths are Windows-1252; host paths are UTF-8.
class WindowsEnvironment {
public:
    // The prefix is $WINEPREFIX, else ~/.wine; it need not exist.
    static WindowsEnvironment fromProcessEnvironment();
    explicit WindowsEnvironment(std::filesystem::path prefix);

    const std::filesystem::path& prefix() const { return prefix_; }
    bool hasPrefix() const;

    // Each component is matched without regard to letter case (an exact match first); components
    // that do not exist keep the case given, so new files can be created. nullopt when the drive
    // is not mapped or the path is not an absolute drive path.
    std::optional<std::filesystem::path> toHost(const std::string& windowsPath) const;

    // A host path written through the drive that holds it, else through Z:.
    std::string toWindows(const std::filesystem::path& hostPath) const;

private:
    std::filesystem::path prefix_;
    std::map<char, std::filesystem::path> drives_;  // upper-case letter -> canonical host folder
};

}  // namespace korvalen::platform::linux_env
