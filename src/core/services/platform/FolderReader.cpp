#include "platform/FileSystem.h"

#include <utility>

#include "platform/RuntimeError.h"

namespace korvalen::platform {

FolderReader::FolderReader(FileSystem& files, std::string folder, std::vector<const DirEntry*>&& entries)
    : files_(files), folder_(std::move(folder)), entries_(std::move(entries)) {}

std::unique_ptr<File> FolderReader::open(std::size_t index) {
    const DirEntry& entry = *entries_.at(index);
    // The path of a likeness names another file, or none: the entry is not read at all.
    if (!entry.realName.empty()) throw RuntimeError(kFileNotFound, runtimeErrorText(kFileNotFound));
    return files_.open(folder_ + entry.name, OpenMode::BinaryRead);
}

}  // namespace korvalen::platform
