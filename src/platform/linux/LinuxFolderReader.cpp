#include "platform/linux/LinuxFolderReader.h"

#include <fcntl.h>

#include <cerrno>
#include <optional>
#include <string>

#include "platform/linux/HeldFile.h"
#include "platform/linux/PosixFile.h"
#include "platform/RuntimeError.h"
#include "text/Cp1252.h"

namespace korvalen::platform::linux_env {

namespace {

// A name that stands for one entry of the folder both in a Windows path and in a host path;
// any other goes the way of a Windows path.
bool plainName(std::string_view name) {
    return !name.empty() && name != "." && name != ".." &&
           name.find_first_of(std::string_view("/\\\0", 3)) == std::string_view::npos;
}

}  // namespace

LinuxFolderReader::LinuxFolderReader(FileSystem& files, std::string folder, std::vector<const DirEntry*>&& entries,
                                     const std::filesystem::path& host)
    : FolderReader(files, std::move(folder), std::move(entries)) {
    if (host.empty() || entries_.empty()) return;
    hostFolder_ = host.native();
    if (hostFolder_.back() != '/') hostFolder_ += '/';
    hostNames_.reserve(entries_.size());
    for (const DirEntry* entry : entries_) {
        hostNames_.push_back(entry->realName.empty() ? text::cp1252ToUtf8(entry->name) : entry->realName);
    }
    ahead_ = std::make_unique<FolderReadAhead>(
        host, std::vector<std::string_view>(hostNames_.begin(), hostNames_.end()), FolderReadAhead::Limits{});
}

std::unique_ptr<File> LinuxFolderReader::open(std::size_t index) {
    const DirEntry& entry = *entries_.at(index);
    std::optional<std::string> kept;
    if (ahead_) kept = ahead_->reached(index);
    const bool likeness = !entry.realName.empty();
    if (!hostFolder_.empty() && (likeness || plainName(entry.name))) {
        // A helper read it by the very host path opened below.
        if (kept) return std::make_unique<HeldFile>(std::move(*kept));
        const std::string host = hostFolder_ + hostNames_[index];
        // O_NONBLOCK so that a pipe cannot hang the open; only a regular file is kept.
        const int fd = openRetrying(host.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, 0);
        if (fd >= 0) return regularFile(fd, true, false, kBadFileMode);
        // The Windows path of a likeness leads to another file, or to none.
        if (likeness) fail(errno == ENOENT ? kFileNotFound : kPathFileAccessError);
    }
    return FolderReader::open(index);
}

}  // namespace korvalen::platform::linux_env
