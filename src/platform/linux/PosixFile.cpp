#include "platform/linux/PosixFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/RuntimeError.h"

namespace korvalen::platform::linux_env {

void fail(int number) { throw RuntimeError(number, runtimeErrorText(number)); }

int writeErrorNumber(int err) {
    switch (err) {
        case ENOSPC:
        case EDQUOT:
        case EFBIG: return kDiskFull;
        case EACCES:
        case EPERM: return kPermissionDenied;
        default: return kPathFileAccessError;
    }
}

int openRetrying(const char* path, int flags, mode_t mode) {
    int fd;
    do {
        fd = ::open(path, flags, mode);
    } while (fd < 0 && errno == EINTR);
    return fd;
}

int writeAll(int fd, std::string_view bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        if (n == 0) return ENOSPC;
        done += static_cast<std::size_t>(n);
    }
    return 0;
}

PosixFile::~PosixFile() {
    if (fd_ >= 0) ::close(fd_);
}

std::size_t PosixFile::read(char* buffer, std::size_t size) {
    checkOpen();
    if (!canRead_) fail(kBadFileMode);
    std::size_t got = 0;
    while (got < size) {
        const ssize_t n = ::read(fd_, buffer + got, size - got);
        if (n < 0) {
            if (errno == EINTR) continue;
            // What was read is handed over; the next call reports the failure.
            if (got > 0) break;
            fail(kPathFileAccessError);
        }
        if (n == 0) break;
        got += static_cast<std::size_t>(n);
    }
    return got;
}

void PosixFile::write(std::string_view bytes) {
    checkOpen();
    if (!canWrite_) fail(writeRefusal_);
    dirty_ = true;
    openedLength_.reset();
    if (const int err = writeAll(fd_, bytes); err != 0) fail(writeErrorNumber(err));
}

std::uint64_t PosixFile::length() {
    checkOpen();
    if (openedLength_) {
        const std::uint64_t length = *openedLength_;
        openedLength_.reset();  // later questions ask again: the file may have grown since
        return length;
    }
    struct stat st {};
    if (::fstat(fd_, &st) != 0) fail(kPathFileAccessError);
    return static_cast<std::uint64_t>(st.st_size);
}

void PosixFile::close() {
    if (fd_ < 0) return;
    const int fd = fd_;
    fd_ = -1;
    int err = 0;
    if (dirty_ && ::fsync(fd) != 0 && errno != EINVAL) err = errno;
    // The descriptor is gone after close even when it reports EINTR; it must not be retried.
    if (::close(fd) != 0 && errno != EINTR && err == 0) err = errno;
    if (err != 0) fail(writeErrorNumber(err));
}

void PosixFile::checkOpen() const {
    if (fd_ < 0) fail(kBadFileNameOrNumber);
}

std::unique_ptr<File> regularFile(int fd, bool canRead, bool canWrite, int writeRefusal) {
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        fail(kPathFileAccessError);
    }
    // O_NONBLOCK stays: it changes nothing for a regular file, and clearing it costs two calls
    // on every open of a scan.
    return std::make_unique<PosixFile>(fd, canRead, canWrite, writeRefusal, static_cast<std::uint64_t>(st.st_size));
}

}  // namespace korvalen::platform::linux_env
