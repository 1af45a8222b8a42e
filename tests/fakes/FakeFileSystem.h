#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/FileSystem.h"

namespace korvalen::fakes {

// An in-memory Windows file system: paths are matched without regard to letter case, names keep
// the case they were created with. Failures can be staged per path.
class FakeFileSystem : public platform::FileSystem {
public:
    void addFile(const std::string& path, std::string content, std::uint32_t attributes = 0);
    void addFolder(const std::string& path, std::uint32_t attributes = 0);
    void remove(const std::string& path);
    bool exists(const std::string& path) const;
    // Content of a file, nullopt when there is none.
    std::optional<std::string> content(const std::string& path) const;

    // Opening the file (for any mode) fails with kPermissionDenied.
    void makeUnreadable(const std::string& path) { unreadable_.insert(key(path)); }
    // Creating, writing or replacing files in this folder fails with kPathFileAccessError.
    void makeReadOnlyFolder(const std::string& folder) { readOnlyFolders_.insert(key(folder)); }
    // A symbolic link stands at the path (to nothing this fake holds).
    void addLink(const std::string& path) { links_.insert(key(path)); }
    // The file at the path belongs to another user or has a second name.
    void makeShared(const std::string& path) { shared_.insert(key(path)); }
    // Called before a replaceFile commits; throwing from it leaves the old file, as a crash would.
    std::function<void(const std::string& path)> beforeReplaceCommit;
    int replaceCount = 0;

    std::unique_ptr<platform::File> open(const std::string& path, platform::OpenMode mode) override;
    std::uint64_t fileLength(const std::string& path) override;
    std::optional<std::vector<platform::DirEntry>> listFolder(const std::string& folder) override;
    void replaceFile(const std::string& path, std::string_view content) override;
    bool makePrivate(const std::string& path) override {
        if (!exists(path)) return false;
        privatePaths.insert(key(path));
        return true;
    }
    // One process: a lock is only recorded, so that tests can see what was done under it. Taking a
    // lock that is held fails, as a second hold by the same writer would be a fault.
    std::unique_ptr<platform::FileUpdateLock> lockForUpdate(const std::string& path) override;
    bool isLockedForUpdate(const std::string& path) const { return locked_.contains(key(path)); }
    platform::NameCase nameCase() const override { return platform::NameCase::Ignored; }
    bool isPrivate(const std::string& path) const { return privatePaths.contains(key(path)); }
    std::set<std::string> privatePaths;
    bool isLink(const std::string& path) override { return links_.contains(key(path)); }
    bool isShared(const std::string& path) override { return shared_.contains(key(path)); }
    int removeStaleTemporaries(const std::string& path) override {
        tidied.push_back(path);
        return 0;
    }
    // The paths whose stale temporaries were asked to go, in order.
    std::vector<std::string> tidied;
    // Bytes handed out by reads of open files, all paths together.
    std::uint64_t bytesRead = 0;

    static std::string key(const std::string& path);

private:
    struct Node {
        std::string name;  // as created
        bool folder = false;
        std::uint32_t attributes = 0;
        std::shared_ptr<std::string> data;
    };
    static std::string parentOf(const std::string& keyPath);
    void ensureFolders(const std::string& keyPath, const std::string& originalPath);
    void checkWritable(const std::string& keyPath) const;

    std::map<std::string, Node> nodes_;
    std::set<std::string> unreadable_;
    std::set<std::string> readOnlyFolders_;
    std::set<std::string> links_;
    std::set<std::string> shared_;
    std::set<std::string> locked_;
};

}  // namespace korvalen::fakes
