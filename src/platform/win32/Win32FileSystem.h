#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/FileSystem.h"

namespace korvalen::platform::win32 {

// Files and folders over kernel32, with the ANSI calls: paths are the program's Windows-1252 bytes
// as they are. Folders are listed with the wide calls, which give every name as it is. Only files on a disk can be
// opened: a folder, a device ("NUL", "COM1") or a pipe fails with kPathFileAccessError, so a scan never blocks on one.
// Files are opened sharing reading, writing and deletion, so a file held open (the password file is, for the whole
// session) can still be replaced, as on Linux.
class Win32FileSystem : public FileSystem {
public:
    std::unique_ptr<File> open(const std::string& path, OpenMode mode) override;
    std::uint64_t fileLength(const std::string& path) override;
    // FindFirstFileExW: the real hidden, system and read-only attributes; a name the code page
    // cannot hold is listed with "?" for each such character and keeps its real name.
    std::optional<std::vector<DirEntry>> listFolder(const std::string& folder) override;
    // Opens an entry listed with "?" by its real name (CreateFileW), any other by its path.
    std::unique_ptr<FolderReader> readInOrder(const std::string& folder,
                                              std::vector<const DirEntry*>&& entries) override;
    // A temporary file beside the target, flushed, then MoveFileExA over it with
    // MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH. A private target's access list goes to
    // the new file before the move.
    void replaceFile(const std::string& path, std::string_view content) override;
    // LockFileEx on a hidden companion file beside the data file (see the definition).
    std::unique_ptr<FileUpdateLock> lockForUpdate(const std::string& path) override;
    // An access list that lets only the current user in, inherited from nothing.
    bool makePrivate(const std::string& path) override;
    NameCase nameCase() const override { return NameCase::Ignored; }
    // A symbolic link, a junction or another reparse point at the path itself.
    bool isLink(const std::string& path) override;
    bool isShared(const std::string& path) override;
    int removeStaleTemporaries(const std::string& path) override;

    // Runs after the temporary file of a replaceFile is complete and flushed, just before it is
    // moved over the target: throwing from it stands for a crash at that moment. For tests.
    std::function<void(const std::string& temporary)> beforeReplaceCommit;
};

}  // namespace korvalen::platform::win32
