/*
 * Lists a folder's entries filtered by attribute bits, sorted by upper-cased name, with "." and
 * ".." put first when folders are wanted and the folder is not a drive root.
 */
#include "app/Dir.h"

#include <algorithm>

#include "text/Text.h"

namespace korvalen {

using platform::DirEntry;

namespace {

// Only two or three characters with a colon second count: "C:\" is a root, while "C:\Temp" is
// seven characters long and is not.
bool isDriveRoot(const std::string& folder) {
    // "C:" or "C:\"
    return folder.size() <= 3 && folder.size() >= 2 && folder[1] == ':';
}

// A folder is kept only when the folder bit is asked for. Any other entry is dropped if it has a
// hidden or system bit that `attributes` lacks, so a hidden file passes only when kAttrHidden is
// asked for.
bool wanted(const DirEntry& e, std::uint32_t attributes) {
    if ((e.attributes & platform::kAttrDirectory) != 0) return (attributes & platform::kAttrDirectory) != 0;
    const std::uint32_t guarded = e.attributes & (platform::kAttrHidden | platform::kAttrSystem);
    return (guarded & ~attributes) == 0;
}

}  // namespace

std::vector<DirEntry> ListFolder(platform::FileSystem& files, const std::string& folder, std::uint32_t attributes) {
    auto listed = files.listFolder(folder);
    // A folder that cannot be listed gives an empty result, without the "." and ".." entries.
    if (!listed) return {};
    // Sorted by names upper-cased once each, rather than inside every comparison.
    struct Keyed {
        std::string key;
        DirEntry entry;
    };
    std::vector<Keyed> keyed;
    keyed.reserve(listed->size());
    for (auto& e : *listed) {
        if (wanted(e, attributes)) keyed.push_back({text::toUpper(e.name), std::move(e)});
    }
    std::sort(keyed.begin(), keyed.end(), [](const Keyed& a, const Keyed& b) {
        const int c = a.key.compare(b.key);
        // Equal upper-case keys fall back to the exact names, so "A" and "a" always come out in
        // the same order.
        return c != 0 ? c < 0 : a.entry.name < b.entry.name;
    });
    std::vector<DirEntry> entries;
    entries.reserve(keyed.size() + 2);
    for (auto& k : keyed) entries.push_back(std::move(k.entry));
    // The dot entries are inserted after the sort, so they stay in front instead of being sorted
    // among the names.
    if ((attributes & platform::kAttrDirectory) != 0 && !isDriveRoot(folder)) {
        entries.insert(entries.begin(),
                       {DirEntry{".", platform::kAttrDirectory}, DirEntry{"..", platform::kAttrDirectory}});
    }
    return entries;
}

}  // namespace korvalen
