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

std::vector<DirEntry> ListFolder(platform::FileSystem& files, const std::string& folder, std::uint32_t attributes) {
    auto listed = files.listFolder(folder);
    if (!listed) return {};
    std::vector<DirEntry>& entries = *listed;
    std::erase_if(entries, [attributes](const DirEntry& e) { return !wanted(e, attributes); });
    // Sorted in place, comparing upper-cased bytes as it goes: upper-cased copies of the names
    // made a listing of a hundred thousand files hold it three times over while it was sorted.
    std::sort(entries.begin(), entries.end(), [](const DirEntry& a, const DirEntry& b) {
        const int c = text::compareIgnoreCase(a.name, b.name);
        return c != 0 ? c < 0 : a.name < b.name;
    });
    if ((attributes & platform::kAttrDirectory) != 0 && !isDriveRoot(folder)) {
        entries.insert(entries.begin(),
                       {DirEntry{".", platform::kAttrDirectory}, DirEntry{"..", platform::kAttrDirectory}});
    }
    return std::move(entries);
}

}  // namespace korvalen
