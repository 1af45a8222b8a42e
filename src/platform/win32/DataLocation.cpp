/*
 * Chooses the data folder from where the executable lies, comparing paths case-insensitively after
 * trailing separators are dropped.
 */
#include "platform/win32/DataLocation.h"

#include "text/Text.h"

namespace korvalen::platform::win32 {

namespace {

std::string withoutTrailingSeparators(std::string path) {
    while (path.size() > 1 && (path.back() == '\\' || path.back() == '/')) path.pop_back();
    return path;
}

}  // namespace

bool isInside(const std::string& path, const std::string& root) {
    const std::string p = withoutTrailingSeparators(path);
    const std::string f = withoutTrailingSeparators(root);
    if (f.empty() || p.size() < f.size()) return false;
    if (!text::equalsIgnoreCase(std::string_view(p).substr(0, f.size()), f)) return false;
    // "C:\Program Files Extra" is not under "C:\Program Files".
    return p.size() == f.size() || p[f.size()] == '\\' || p[f.size()] == '/';
}

std::string dataFolderFor(const std::string& executableFolder, const std::vector<std::string>& programFolders,
                          const std::string& localAppData) {
    if (localAppData.empty()) return executableFolder;
    for (const auto& programs : programFolders) {
        if (isInside(executableFolder, programs)) return withoutTrailingSeparators(localAppData) + "\\Korvalen";
    }
    return executableFolder;
}

}  // namespace korvalen::platform::win32
