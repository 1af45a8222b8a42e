#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/FileSystem.h"

namespace korvalen {

// A folder listing as the program walks it: "." and ".." first (when folders are asked for and the
// folder is not a drive root), then the entries in alphabetical order without regard to letter
// case, so that the order is the same on every machine. Hidden and system files are left out
// unless `attributes` asks for them; folders only when it holds kAttrDirectory. A missing folder
// lists nothing.
std::vector<platform::DirEntry> ListFolder(platform::FileSystem& files, const std::string& folder,
                                           std::uint32_t attributes);

}  // namespace korvalen
