#include "app/Dir.h"

#include <algorithm>

#include "text/Text.h"

namespace korvalen {

using platform::DirEntry;

namespace {

bool isDriveRoot(const std::string& folder) {
    // "C:" or "C:\"
    return folder.size() <= 3 && folder.size() >= 2 && folder[1] == ':';
}

bool wanted(const DirEntry& e, std::uint32_t attributes) {
    if ((e.attributes & platform::kAttrDirectory) != 0) return (attributes & platform::kAttrDirectory) != 0;
    const std::uint32_t guarded = e.attributes & (platform::kAttrHidden | platform::kAttrSystem);
    return (guarded & ~attributes) == 0;
}

}  // namespace

std::vector<DirEntry> ListFolder(platform::FileSystem& files, const std::string& folder,
                                 std::uint32_t attributes) {
    auto listed = files.listFolder(folder);
    if (!listed) return {};
    std::vector<DirEntry> entries;
    entries.reserve(listed->size() + 2);
    for (auto& e : *listed) {
        if (wanted(e, attributes)) entries.push_back(std::move(e));
    }
    std::sort(entries.begin(), entries.end(), [](const DirEntry& a, const DirEntry& b) {
        const int c = text::compareIgnoreCase(a.name, b.name);
        return c != 0 ? c < 0 : a.name < b.name;
    });
    if ((attributes & platform::kAttrDirectory) != 0 && !isDriveRoot(folder)) {
        entries.insert(entries.begin(), {DirEntry{".", platform::kAttrDirectory},
                                         DirEntry{"..", platform::kAttrDirectory}});
    }
    return entries;
}

}  // namespace korvalen
