#pragma once

#include <string>
#include <vector>

namespace korvalen::platform::win32 {

// Where a copy keeps its data files: beside itself when it is a portable copy, in the user's local
// application data ("<localAppData>\Korvalen") when it is installed under one of the program
// folders. Decided by where the copy is, never by whether its folder can be written, so the same
// copy always finds its files. Paths are compared without regard to letter case.
std::string dataFolderFor(const std::string& executableFolder, const std::vector<std::string>& programFolders,
                          const std::string& localAppData);

// Whether `path` is `root` or lies under it.
bool isInside(const std::string& path, const std::string& root);

}  // namespace korvalen::platform::win32
