#pragma once

#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>

namespace korvalen::platform::linux_env {

// The Windows environment on disk: drive letters map to host folders the way a Wine-style prefix
// lays them out (<prefix>/dosdevices/c: -> ../drive_c); Z: is the host root unless the prefix maps
// it. Windows paths are Windows-1252; host paths are UTF-8.
//
// Copies share one cache of resolved folders; the cache is safe to use from several threads.
class WindowsEnvironment {
public:
    // The prefix is $WINEPREFIX, else ~/.wine; it need not exist.
    static WindowsEnvironment fromProcessEnvironment();
    // Reads the drive letters from <prefix>/dosdevices once; an empty or missing prefix maps Z: only.
    explicit WindowsEnvironment(std::filesystem::path prefix);
    // C: is the given folder (a Windows installation's root), Z: the host root; no prefix.
    static WindowsEnvironment withDriveC(const std::filesystem::path& root);

    const std::filesystem::path& prefix() const { return prefix_; }
    // Whether the prefix folder exists.
    bool hasPrefix() const { return hasPrefix_; }

    // The canonical host folder of a drive letter (either case), nullopt when it is not mapped.
    std::optional<std::filesystem::path> driveRoot(char letter) const;

    // Each component is matched without regard to letter case (an exact match first); components
    // that do not exist keep the case given, so new files can be created. "\" and "/" both
    // separate; "." and ".." are applied to the text and never climb above the drive's root. A
    // path that ends in a separator keeps one on the host side too, so that opening "C:\file\"
    // as a file fails as it does on Windows. nullopt when the drive is not mapped or the path is
    // not an absolute drive path ("C:" alone is the drive's root).
    std::optional<std::filesystem::path> toHost(const std::string& windowsPath) const;
    // The host path an existing file most likely has, at the cost of no call: its folder as last
    // resolved, unchecked, and the last component as spelled. A caller that only opens existing
    // files tries it first and turns to toHost when that fails; an exact match is what toHost
    // would pick as well. nullopt as for toHost.
    std::optional<std::string> quickHostPath(const std::string& windowsPath) const;

    // A host path written through the drive whose folder holds it (the longest match), else
    // through Z:. No trailing "\" except at a drive's root ("C:\").
    std::string toWindows(const std::filesystem::path& hostPath) const;

private:
    struct Cache;

    std::filesystem::path prefix_;
    bool hasPrefix_ = false;
    std::map<char, std::filesystem::path> drives_;  // upper-case letter -> canonical host folder
    std::shared_ptr<Cache> cache_;
};

}  // namespace korvalen::platform::linux_env
