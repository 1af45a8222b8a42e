#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/FileSystem.h"
#include "platform/linux/FolderReadAhead.h"

namespace korvalen::platform::linux_env {

// Opens each file at its host path, made from the folder's host path found once: a scan of small
// files spent a tenth of its time mapping every Windows path anew. The path is walked again for
// every file, so a folder put in the listed one's place is the one read, as by open(path). A
// name that cannot be opened so is opened by its Windows path, which resolves letter case and
// reports errors as that open does. An entry listed by a likeness of its host name is opened by
// that host name alone. Helper threads read the next files ahead (FolderReadAhead), by the same
// host paths; a small file one of them read whole is handed over as it read it.
class LinuxFolderReader : public FolderReader {
public:
    // `host` is the folder's host path, empty when it could not be found.
    LinuxFolderReader(FileSystem& files, std::string folder, std::vector<const DirEntry*>&& entries,
                      const std::filesystem::path& host);

    std::unique_ptr<File> open(std::size_t index) override;

private:
    std::string hostFolder_;              // with a separator at the end
    std::vector<std::string> hostNames_;  // of the entries, in their order
    std::unique_ptr<FolderReadAhead> ahead_;
};

}  // namespace korvalen::platform::linux_env
