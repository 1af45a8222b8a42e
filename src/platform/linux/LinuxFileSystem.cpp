#include "platform/linux/LinuxFileSystem.h"

#include <dirent.h>
#include <fcntl.h>
#include <csignal>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <ctime>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/ReplacementTemporaries.h"
#include "platform/linux/LinuxFolderReader.h"
#include "platform/linux/PosixFile.h"
#include "platform/RuntimeError.h"
#include "text/Cp1252.h"

namespace korvalen::platform::linux_env {

namespace fs = std::filesystem;

namespace {

bool isFolder(const fs::path& p) {
    struct stat st {};
    return ::stat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Parent of a host path, ignoring a trailing separator.
fs::path parentOf(const fs::path& p) { return p.has_filename() ? p.parent_path() : p.parent_path().parent_path(); }

int openErrorNumber(int err, const fs::path& host, bool creating) {
    switch (err) {
        case ENOENT:
            // Without O_CREAT a missing name is a missing file when its folder is there.
            return !creating && isFolder(parentOf(host)) ? kFileNotFound : kPathNotFound;
        case ENOTDIR: return kPathNotFound;
        case EACCES:
        case EPERM: return kPermissionDenied;
        case ENOSPC:
        case EDQUOT: return kDiskFull;
        default: return kPathFileAccessError;  // EISDIR, EROFS, ELOOP, ENAMETOOLONG, ENXIO, ...
    }
}

// Removes the temporary file of a replacement unless the replacement was committed.
class TemporaryFile {
public:
    explicit TemporaryFile(fs::path p) : path_(std::move(p)) {}
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;
    ~TemporaryFile() {
        if (fd_ >= 0) ::close(fd_);
        if (!committed_) ::unlink(path_.c_str());
    }
    const fs::path& path() const { return path_; }
    int& fd() { return fd_; }
    void committed() { committed_ = true; }

private:
    fs::path path_;
    int fd_ = -1;
    bool committed_ = false;
};

std::string temporaryName(const std::string& target) {
    static std::atomic<unsigned> counter{0};
    struct timespec now {};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    // A leading dot keeps the temporary out of listings of visible files.
    return platform::temporaryName(target, static_cast<std::uint32_t>(::getpid()), counter++,
                                   static_cast<std::uint64_t>(now.tv_nsec));
}

// Holds an flock until destroyed; closing the descriptor releases it.
class FlockHold : public FileUpdateLock {
public:
    explicit FlockHold(int fd) : fd_(fd) {}
    FlockHold(const FlockHold&) = delete;
    FlockHold& operator=(const FlockHold&) = delete;
    ~FlockHold() override { ::close(fd_); }

private:
    int fd_;
};

// This process is not writing while it tidies, so a name of its own is left by an earlier process
// that had the same number.
bool isRunningWriter(pid_t pid) {
    if (pid == ::getpid()) return false;
    return ::kill(pid, 0) == 0 || errno == EPERM;
}

}  // namespace

fs::path LinuxFileSystem::hostPath(const std::string& windowsPath) const {
    auto host = environment_.toHost(windowsPath);
    if (!host) fail(kPathNotFound);
    return std::move(*host);
}

std::unique_ptr<File> LinuxFileSystem::open(const std::string& path, OpenMode mode) {
    // O_NONBLOCK so that a pipe cannot hang the open; only regular files are kept below.
    const int common = O_CLOEXEC | O_NOCTTY | O_NONBLOCK;
    bool canRead = true;
    bool canWrite = true;
    bool creating = true;
    int writeRefusal = kBadFileMode;
    int flags = 0;
    switch (mode) {
        case OpenMode::Input:
        case OpenMode::BinaryRead:
            flags = O_RDONLY;
            canWrite = false;
            creating = false;
            break;
        case OpenMode::Binary: flags = O_RDWR | O_CREAT; break;
        case OpenMode::Output:
            flags = O_WRONLY | O_CREAT | O_TRUNC;
            canRead = false;
            break;
        case OpenMode::Append:
            flags = O_WRONLY | O_CREAT | O_APPEND;
            canRead = false;
            break;
    }
    fs::path host;
    int fd = -1;
    if (creating) {
        // The program creates and writes only its own data files: never through a link, or whoever
        // may put one in their folder would choose which file is created or overwritten.
        flags |= O_NOFOLLOW;
        host = hostPath(path);
        fd = openRetrying(host.c_str(), flags | common, 0666);
    } else {
        // An existing file is opened first where it most likely is, for no call beyond the open;
        // only when that fails is the path resolved with every check, and tried again if that
        // leads elsewhere.
        auto quick = environment_.quickHostPath(path);
        if (!quick) fail(kPathNotFound);
        fd = openRetrying(quick->c_str(), flags | common, 0);
        if (fd < 0) {
            const int quickError = errno;
            host = hostPath(path);
            if (host.native() != *quick) {
                fd = openRetrying(host.c_str(), flags | common, 0);
            } else {
                errno = quickError;
            }
        }
    }
    int err = fd < 0 ? errno : 0;
    if (fd < 0 && mode == OpenMode::Binary && (err == EACCES || err == EPERM || err == EROFS || err == ETXTBSY)) {
        // Binary asks for reading and writing; a file that may only be read is still opened,
        // and a write to it is the access error. A missing file keeps the first refusal.
        fd = openRetrying(host.c_str(), O_RDONLY | O_NOFOLLOW | common, 0);
        if (fd < 0 && errno != ENOENT) err = errno;
        canWrite = false;
        writeRefusal = kPathFileAccessError;
    }
    if (fd < 0) fail(openErrorNumber(err, host, creating));
    return regularFile(fd, canRead, canWrite, writeRefusal);
}

std::uint64_t LinuxFileSystem::fileLength(const std::string& path) {
    const auto host = environment_.toHost(path);
    if (!host) fail(kFileNotFound);
    struct stat st {};
    if (::stat(host->c_str(), &st) != 0) {
        fail(errno == EACCES ? kPermissionDenied : kFileNotFound);
    }
    return S_ISREG(st.st_mode) ? static_cast<std::uint64_t>(st.st_size) : 0;
}

std::unique_ptr<FolderReader> LinuxFileSystem::readInOrder(const std::string& folder,
                                                           std::vector<const DirEntry*>&& entries) {
    const auto host = environment_.toHost(folder);
    return std::make_unique<LinuxFolderReader>(*this, folder, std::move(entries), host.value_or(fs::path{}));
}

bool LinuxFileSystem::makePrivate(const std::string& path) {
    const auto host = environment_.toHost(path);
    if (!host) return false;
    // The mode is changed on what was opened, never through a link: whoever may put a link in the
    // folder would otherwise choose which file loses its readers.
    const int fd = openRetrying(host->c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0);
    if (fd < 0) return false;
    struct stat st {};
    const bool done = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && ::fchmod(fd, S_IRUSR | S_IWUSR) == 0;
    ::close(fd);
    return done;
}

bool LinuxFileSystem::isLink(const std::string& path) {
    const auto host = environment_.toHost(path);
    if (!host || !host->has_filename()) return false;
    struct stat st {};
    return ::lstat(host->c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

bool LinuxFileSystem::isShared(const std::string& path) {
    const auto host = environment_.toHost(path);
    if (!host || !host->has_filename()) return false;
    struct stat st {};
    return ::lstat(host->c_str(), &st) == 0 && S_ISREG(st.st_mode) && (st.st_uid != ::geteuid() || st.st_nlink > 1);
}

int LinuxFileSystem::removeStaleTemporaries(const std::string& path) {
    const auto host = environment_.toHost(path);
    if (!host || !host->has_filename()) return 0;
    const std::string target = host->filename().string();
    const int folderFd = openRetrying(host->parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0);
    if (folderFd < 0) return 0;
    DIR* folder = ::fdopendir(folderFd);
    if (folder == nullptr) {
        ::close(folderFd);
        return 0;
    }
    std::vector<std::string> stale;
    while (const struct dirent* ent = ::readdir(folder)) {
        const auto writer = static_cast<pid_t>(writerOfTemporary(ent->d_name, target));
        if (writer > 0 && !isRunningWriter(writer)) stale.emplace_back(ent->d_name);
    }
    int removed = 0;
    for (const auto& name : stale) {
        // Only files: a link or a folder under such a name is not one of ours. Removing a name in
        // this folder never reaches beyond it.
        struct stat st {};
        if (::fstatat(folderFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode) &&
            ::unlinkat(folderFd, name.c_str(), 0) == 0) {
            ++removed;
        }
    }
    ::closedir(folder);
    return removed;
}

std::optional<std::vector<DirEntry>> LinuxFileSystem::listFolder(const std::string& folder) {
    const auto host = environment_.toHost(folder);
    if (!host) return std::nullopt;
    const int fd = openRetrying(host->c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0);
    if (fd < 0) return std::nullopt;
    DIR* dir = ::fdopendir(fd);
    if (dir == nullptr) {
        ::close(fd);
        return std::nullopt;
    }
    std::vector<DirEntry> entries;
    bool failed = false;
    for (;;) {
        errno = 0;
        const struct dirent* ent = ::readdir(dir);
        if (ent == nullptr) {
            failed = errno != 0;
            break;
        }
        const std::string_view name(ent->d_name);
        if (name == "." || name == "..") continue;
        DirEntry entry;
        entry.name = text::utf8ToCp1252(name);
        // Control characters and backslashes cannot be part of a Windows name. Shown as "?", such
        // a name can neither reach another path nor break a line of a data file it is written to.
        for (char& c : entry.name) {
            if (static_cast<unsigned char>(c) < 32 || c == '\\') c = '?';
        }
        // A name shown otherwise than it is would open its namesake, if any: the entry keeps its own.
        // Printable ASCII without a backslash is shown as it is, without a second conversion.
        const bool plain = std::all_of(name.begin(), name.end(), [](char c) {
            const auto u = static_cast<unsigned char>(c);
            return u >= 32 && u < 128 && c != '\\';
        });
        if (!plain && text::cp1252ToUtf8(entry.name) != name) entry.realName = name;
        // The kind comes with the name; only links (followed, as Windows follows them) and names
        // of unknown kind cost a call. A scan lists a folder of thousands of files twice.
        if (ent->d_type == DT_DIR) {
            entry.attributes |= kAttrDirectory;
        } else if (ent->d_type == DT_LNK || ent->d_type == DT_UNKNOWN) {
            struct stat st {};
            if (::fstatat(fd, ent->d_name, &st, 0) == 0) {
                if (S_ISDIR(st.st_mode)) entry.attributes |= kAttrDirectory;
            } else if (::fstatat(fd, ent->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
                continue;  // gone since it was listed
            }
        }
        // A link that leads nowhere (broken, or a loop) stays a file: opening it fails and the
        // caller treats it as unreadable.
        if (name.front() == '.') entry.attributes |= kAttrHidden;
        entries.push_back(std::move(entry));
    }
    ::closedir(dir);
    if (failed) return std::nullopt;
    return entries;
}

void LinuxFileSystem::replaceFile(const std::string& path, std::string_view content) {
    const fs::path target = hostPath(path);
    if (!target.has_filename()) fail(kPathFileAccessError);

    // A link is refused like a folder or a device: written through, it would let whoever may put a
    // link in the folder choose which file is overwritten. Should one appear after this check, the
    // rename replaces the link itself.
    struct stat st {};
    bool exists = false;
    if (::lstat(target.c_str(), &st) == 0) {
        if (!S_ISREG(st.st_mode)) fail(kPathFileAccessError);
        exists = true;
    } else if (errno != ENOENT) {
        fail(openErrorNumber(errno, target, true));
    } else if (!isFolder(target.parent_path())) {
        fail(kPathNotFound);
    }

    const fs::path folder = target.parent_path();
    TemporaryFile temp(folder / temporaryName(target.filename().string()));
    // What the program saves (the password, the checksums) is the user's alone: created private,
    // whatever the umask, and a file others could read before becomes private when replaced.
    temp.fd() = openRetrying(temp.path().c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (temp.fd() < 0) fail(openErrorNumber(errno, temp.path(), true));

    if (const int err = writeAll(temp.fd(), content); err != 0) fail(writeErrorNumber(err));
    if (::fchmod(temp.fd(), S_IRUSR | S_IWUSR) != 0) fail(kPathFileAccessError);
    if (exists) {
        if (st.st_uid != ::geteuid() || st.st_gid != ::getegid()) {
            // Only a privileged process can give the file back to its owner; otherwise the new
            // file belongs to whoever replaced it, as any saved file does, so a refusal is fine.
            [[maybe_unused]] const int refused = ::fchown(temp.fd(), st.st_uid, st.st_gid);
        }
    }
    if (::fsync(temp.fd()) != 0) fail(writeErrorNumber(errno));
    const int fd = temp.fd();
    temp.fd() = -1;
    if (::close(fd) != 0 && errno != EINTR) fail(writeErrorNumber(errno));

    if (beforeReplaceCommit) beforeReplaceCommit(temp.path());

    if (::rename(temp.path().c_str(), target.c_str()) != 0) fail(writeErrorNumber(errno));
    temp.committed();

    // The rename is durable only once the folder is.
    const int dirFd = openRetrying(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0);
    if (dirFd < 0) fail(kPathFileAccessError);
    const bool synced = ::fsync(dirFd) == 0 || errno == EINVAL || errno == EROFS;
    ::close(dirFd);
    if (!synced) fail(kPathFileAccessError);
}

// The lock is taken on a companion file that is never replaced, not on the data file itself: the
// data file is replaced by rename, so a lock on it would hold only its old inode, and a writer that
// opened the new one meanwhile would not be kept out. The companion is empty, private and left in
// place; removing it would bring the same fault back.
std::unique_ptr<FileUpdateLock> LinuxFileSystem::lockForUpdate(const std::string& path) {
    const fs::path target = hostPath(path);
    if (!target.has_filename()) fail(kPathFileAccessError);
    const fs::path lockPath = target.parent_path() / ("." + target.filename().string() + ".lock");
    // Read-only is enough for flock; never through a link, never blocking on a pipe.
    const int fd =
        openRetrying(lockPath.c_str(), O_RDONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0600);
    if (fd < 0) fail(openErrorNumber(errno, lockPath, true));
    auto hold = std::make_unique<FlockHold>(fd);
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) fail(kPathFileAccessError);
    while (::flock(fd, LOCK_EX) != 0) {
        if (errno != EINTR) fail(kPathFileAccessError);
    }
    return hold;
}

}  // namespace korvalen::platform::linux_env
