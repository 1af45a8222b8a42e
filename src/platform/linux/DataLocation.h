#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "platform/linux/EnvironmentLookup.h"

namespace korvalen::platform::linux_env {

// Where this copy keeps Korvalen.dat and Integrity.dat, which is its application folder.
//
// A portable copy keeps them beside the executable. An installed copy (the executable in the
// install's bin folder, with the install's share/korvalen beside it) cannot count on writing
// there, and one user's password must not be another's: it keeps them in
// $XDG_DATA_HOME/korvalen (default ~/.local/share/korvalen). The layout decides, never whether
// the folder can be written: root can write /usr/bin.
struct DataLocation {
    std::filesystem::path applicationFolder;
    // The installed share/korvalen (the intro and other assets); empty for a portable copy.
    std::optional<std::filesystem::path> installedDataFolder;

    static DataLocation decide(const std::filesystem::path& executable, const EnvironmentLookup& lookup);
    static DataLocation ofThisProcess();

    // For an installed copy: creates the application folder private to the user when it is missing,
    // and links the intro from the installed data folder unless the user put a video of their own
    // there; a link to an install's intro that is gone is replaced or removed, never followed.
    // Failures are left for start-up to report when it writes the data files.
    void prepare() const;

    // One warning when every user may write in the application folder: others could put their own
    // files or links where the data files go. Nothing otherwise.
    std::optional<std::string> openFolderWarning() const;
};

}  // namespace korvalen::platform::linux_env
