/*
 * Keeps files and folders in a map keyed by key(), which is the upper-cased path without trailing
 * backslashes. Lookups therefore ignore case, while each Node keeps the name as created. A file's
 * bytes live in one shared string that every FakeFile opened on it points to, so a write through
 * one channel shows in the others and in content(). Adding a path first creates any missing parent
 * folders. open, listFolder and replaceFile consult the staged failure sets before touching nodes.
 * A lock is a key in a set, held while its FakeLock lives.
 */
#include "fakes/FakeFileSystem.h"

#include <algorithm>
#include <cstring>

#include "platform/RuntimeError.h"
#include "text/Text.h"

namespace korvalen::fakes {

using platform::OpenMode;
using platform::RuntimeError;

namespace {

class FakeFile : public platform::File {
public:
    FakeFile(std::shared_ptr<std::string> data, bool writable, bool append, std::uint64_t& bytesRead)
        : data_(std::move(data)), writable_(writable), pos_(append ? data_->size() : 0), bytesRead_(bytesRead) {}
    std::size_t read(char* buffer, std::size_t size) override {
        if (pos_ >= data_->size()) return 0;
        const std::size_t n = std::min(size, data_->size() - pos_);
        std::memcpy(buffer, data_->data() + pos_, n);  // NOLINT(bugprone-not-null-terminated-result): bytes, not text
        pos_ += n;
        // Adds to the file system's bytesRead, which all channels share.
        bytesRead_ += n;
        return n;
    }
    void write(std::string_view bytes) override {
        if (!writable_) throw RuntimeError(platform::kBadFileMode, "Bad file mode");
        // Another channel opened for Output can clear the shared data under this one. The gap up
        // to the position is then filled with NUL bytes.
        if (pos_ > data_->size()) data_->resize(pos_);
        // Overwrites in place and grows the string as needed: writing "XYZ" at position 2 of
        // "abcd" gives "abXYZ".
        data_->replace(pos_, std::min(bytes.size(), data_->size() - pos_), bytes);
        pos_ += bytes.size();
    }
    std::uint64_t length() override { return data_->size(); }
    void close() override {}

private:
    std::shared_ptr<std::string> data_;
    bool writable_;
    std::size_t pos_;
    std::uint64_t& bytesRead_;
};

std::string lastName(const std::string& path) {
    const auto p = path.find_last_of('\\');
    return p == std::string::npos ? path : path.substr(p + 1);
}

}  // namespace

std::string FakeFileSystem::key(const std::string& path) {
    // "c:\dir\" becomes "C:\DIR", and "c:\" becomes "C:", the root that every other key ends up
    // under.
    std::string k = text::toUpper(path);
    while (k.size() > 2 && k.back() == '\\') k.pop_back();
    return k;
}

std::string FakeFileSystem::parentOf(const std::string& keyPath) {
    const auto p = keyPath.find_last_of('\\');
    return p == std::string::npos ? std::string() : keyPath.substr(0, p);
}

void FakeFileSystem::ensureFolders(const std::string& keyPath, const std::string& originalPath) {
    std::string parent = parentOf(keyPath);
    std::string originalParent = parentOf(originalPath);
    if (parent.empty()) return;
    if (!nodes_.contains(parent)) {
        // Parents are created before children, each named from the path as given. For example,
        // "c:\Data\a.txt" adds folders keyed "C:" and "C:\DATA", named "c:" and "Data".
        ensureFolders(parent, originalParent);
        nodes_[parent] = Node{lastName(originalParent), true, platform::kAttrDirectory, nullptr};
    }
}

void FakeFileSystem::addFile(const std::string& path, std::string content, std::uint32_t attributes) {
    const auto k = key(path);
    ensureFolders(k, path);
    // Replaces any node at the key with a fresh data string. Channels already open keep the old
    // one.
    nodes_[k] = Node{lastName(path), false, attributes, std::make_shared<std::string>(std::move(content))};
}

void FakeFileSystem::addFolder(const std::string& path, std::uint32_t attributes) {
    std::string p = path;
    while (p.size() > 2 && p.back() == '\\') p.pop_back();
    const auto k = key(p);
    ensureFolders(k, p);
    // The directory attribute is always added to the attributes given.
    nodes_[k] = Node{lastName(p), true, attributes | platform::kAttrDirectory, nullptr};
}

void FakeFileSystem::remove(const std::string& path) { nodes_.erase(key(path)); }

bool FakeFileSystem::exists(const std::string& path) const { return nodes_.contains(key(path)); }

std::optional<std::string> FakeFileSystem::content(const std::string& path) const {
    auto it = nodes_.find(key(path));
    if (it == nodes_.end() || it->second.folder) return std::nullopt;
    return *it->second.data;
}

void FakeFileSystem::checkWritable(const std::string& keyPath) const {
    const std::string parent = parentOf(keyPath);
    auto it = nodes_.find(parent);
    // A file can be created only where its parent already exists as a folder. Unlike addFile, this
    // check creates no folders.
    if (it == nodes_.end() || !it->second.folder) throw RuntimeError(platform::kPathNotFound, "Path not found");
    if (readOnlyFolders_.contains(parent)) throw RuntimeError(platform::kPathFileAccessError, "Path/File access error");
}

std::unique_ptr<platform::File> FakeFileSystem::open(const std::string& path, OpenMode mode) {
    const auto k = key(path);
    // Checked before existence, so a path staged as unreadable fails even when nothing is there.
    if (unreadable_.contains(k)) throw RuntimeError(platform::kPermissionDenied, "Permission denied");
    auto it = nodes_.find(k);
    if (it != nodes_.end() && it->second.folder)
        throw RuntimeError(platform::kPathFileAccessError, "Path/File access error");
    const bool exists = it != nodes_.end();
    switch (mode) {
        case OpenMode::Input:
        case OpenMode::BinaryRead:
            if (!exists) throw RuntimeError(platform::kFileNotFound, "File not found");
            // The channel is opened without write permission, so a write throws kBadFileMode.
            return std::make_unique<FakeFile>(it->second.data, false, false, bytesRead);
        case OpenMode::Binary:
            // A missing file is created after the folder check. An existing one opens read-write
            // without that check.
            if (!exists) {
                checkWritable(k);
                addFile(path, {});
                it = nodes_.find(k);
            }
            return std::make_unique<FakeFile>(it->second.data, true, false, bytesRead);
        case OpenMode::Output:
        case OpenMode::Append:
            checkWritable(k);
            if (!exists) {
                addFile(path, {});
                it = nodes_.find(k);
            } else if (mode == OpenMode::Output) {
                it->second.data->clear();
            }
            return std::make_unique<FakeFile>(it->second.data, true, mode == OpenMode::Append, bytesRead);
    }
    throw RuntimeError(platform::kBadFileMode, "Bad file mode");
}

std::uint64_t FakeFileSystem::fileLength(const std::string& path) {
    auto it = nodes_.find(key(path));
    if (it == nodes_.end()) throw RuntimeError(platform::kFileNotFound, "File not found");
    return it->second.folder ? 0 : it->second.data->size();
}

std::optional<std::vector<platform::DirEntry>> FakeFileSystem::listFolder(const std::string& folder) {
    const auto k = key(folder);
    auto it = nodes_.find(k);
    // A missing, non-folder or unreadable path gives nullopt rather than an empty list.
    if (it == nodes_.end() || !it->second.folder || unreadable_.contains(k)) return std::nullopt;
    std::vector<platform::DirEntry> out;
    // Scans every node for those whose parent is this key. Entries come in upper-case key order,
    // with their names as created.
    for (const auto& [path, node] : nodes_) {
        if (parentOf(path) != k) continue;
        out.push_back({node.name, node.attributes});
    }
    return out;
}

void FakeFileSystem::replaceFile(const std::string& path, std::string_view content) {
    const auto k = key(path);
    checkWritable(k);
    // The folder check runs before the hook. A throw from either leaves replaceCount and the old
    // content unchanged.
    if (beforeReplaceCommit) beforeReplaceCommit(path);
    ++replaceCount;
    auto it = nodes_.find(k);
    if (it == nodes_.end()) {
        addFile(path, std::string(content));
    } else {
        // A new file object, as a rename would give: channels still open see the old content.
        it->second.data = std::make_shared<std::string>(content);
    }
}

namespace {

class FakeLock : public platform::FileUpdateLock {
public:
    FakeLock(std::set<std::string>& locked, std::string key) : locked_(locked), key_(std::move(key)) {}
    FakeLock(const FakeLock&) = delete;
    FakeLock& operator=(const FakeLock&) = delete;
    // Destroying the lock frees its path for the next lockForUpdate.
    ~FakeLock() override { locked_.erase(key_); }

private:
    std::set<std::string>& locked_;
    std::string key_;
};

}  // namespace

std::unique_ptr<platform::FileUpdateLock> FakeFileSystem::lockForUpdate(const std::string& path) {
    const std::string k = key(path);
    // A second lock on a key already in the set throws until the first FakeLock is destroyed.
    if (!locked_.insert(k).second) throw platform::RuntimeError(platform::kPathFileAccessError, "already locked");
    return std::make_unique<FakeLock>(locked_, k);
}

}  // namespace korvalen::fakes
