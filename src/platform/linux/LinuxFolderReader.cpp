#include "platform/linux/LinuxFolderReader.h"

#include <fcntl.h>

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

LinuxFolderReader::LinuxFolderReader(FileSystem& files, std::string folder, std::vector<std::string_view>&& names,
                                     const std::filesystem::path& host)
    : FolderReader(files, std::move(folder), std::move(names)) {
    if (host.empty() || names_.empty()) return;
    hostFolder_ = host.native();
    if (hostFolder_.back() != '/') hostFolder_ += '/';
    ahead_ = std::make_unique<FolderReadAhead>(host, names_, FolderReadAhead::Limits{});
}

std::unique_ptr<File> LinuxFolderReader::open(std::size_t index) {
    const std::string_view name = names_.at(index);
    if (ahead_) ahead_->reached(index);
    if (!hostFolder_.empty() && plainName(name)) {
        const std::string host = hostFolder_ + text::cp1252ToUtf8(name);
        // O_NONBLOCK so that a pipe cannot hang the open; only a regular file is kept.
        const int fd = openRetrying(host.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, 0);
        if (fd >= 0) return regularFile(fd, true, false, kBadFileMode);
    }
    return FolderReader::open(index);
}

}  // namespace korvalen::platform::linux_env
