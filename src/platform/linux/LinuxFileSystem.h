#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/FileSystem.h"
#include "platform/linux/WindowsEnvironment.h"

namespace korvalen::platform::linux_env {

// Files and folders of the Windows environment, reached through its drive letters. Only regular
// files can be opened: a folder, a device or a pipe fails with kPathFileAccessError, so that a
// scan can never block on a pipe that happens to carry a system file's name.
class LinuxFileSystem : public FileSystem {
public:
    // The environment must outlive the file system.
    explicit LinuxFileSystem(const WindowsEnvironment& environment) : environment_(environment) {}

    std::unique_ptr<File> open(const std::string& path, OpenMode mode) override;
    std::uint64_t fileLength(const std::string& path) override;
    std::optional<std::vector<DirEntry>> listFolder(const std::string& folder) override;
    void replaceFile(const std::string& path, std::string_view content) override;
    // flock on a hidden companion file beside the data file (see the definition).
    std::unique_ptr<FileUpdateLock> lockForUpdate(const std::string& path) override;
    // Opens the files by their host paths, helper threads reading ahead (LinuxFolderReader).
    std::unique_ptr<FolderReader> readInOrder(const std::string& folder,
                                              std::vector<const DirEntry*>&& entries) override;
    bool makePrivate(const std::string& path) override;
    // Host folders tell names apart by letter case; the Windows environment only falls back to
    // another spelling when the exact one is missing.
    NameCase nameCase() const override { return NameCase::Significant; }
    bool isLink(const std::string& path) override;
    bool isShared(const std::string& path) override;
    int removeStaleTemporaries(const std::string& path) override;

    // Runs after the temporary file of a replaceFile is complete and durable, just before it is
    // renamed over the target: throwing from it stands for a crash at that moment. For tests.
    std::function<void(const std::filesystem::path& temporary)> beforeReplaceCommit;

private:
    std::filesystem::path hostPath(const std::string& windowsPath) const;

    const WindowsEnvironment& environment_;
};

}  // namespace korvalen::platform::linux_env
