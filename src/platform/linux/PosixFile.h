#pragma once

#include <sys/types.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>

#include "platform/FileSystem.h"

namespace korvalen::platform::linux_env {

[[noreturn]] void fail(int number);
// The program's error number for a failed write's errno.
int writeErrorNumber(int err);
int openRetrying(const char* path, int flags, mode_t mode);
// Writes everything or returns the errno of the failed write.
int writeAll(int fd, std::string_view bytes);

// An open file over a descriptor, which it closes.
class PosixFile : public File {
public:
    // `writeRefusal` is the error a write gets when the file was not opened for writing.
    // `openedLength` is the length the open found, which answers the first length() unless the
    // file was written to in between: a scan asks right after the open, and a second fstat was
    // a fifth of what a small file costs.
    PosixFile(int fd, bool canRead, bool canWrite, int writeRefusal, std::uint64_t openedLength)
        : fd_(fd), canRead_(canRead), canWrite_(canWrite), writeRefusal_(writeRefusal), openedLength_(openedLength) {}
    PosixFile(const PosixFile&) = delete;
    PosixFile& operator=(const PosixFile&) = delete;
    ~PosixFile() override;

    std::size_t read(char* buffer, std::size_t size) override;
    void write(std::string_view bytes) override;
    std::uint64_t length() override;
    void close() override;

private:
    void checkOpen() const;

    int fd_;
    bool canRead_;
    bool canWrite_;
    int writeRefusal_;
    std::optional<std::uint64_t> openedLength_;
    bool dirty_ = false;
};

// A descriptor just opened, kept when it is a regular file; otherwise closed, and the open fails
// with kPathFileAccessError.
std::unique_ptr<File> regularFile(int fd, bool canRead, bool canWrite, int writeRefusal);

}  // namespace korvalen::platform::linux_env
