#include "platform/linux/FolderReadAhead.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <utility>

#include "text/Cp1252.h"

namespace korvalen::platform::linux_env {

FolderReadAhead::FolderReadAhead(std::filesystem::path folder, std::vector<std::string_view> names, Limits limits)
    : folder_(std::move(folder)), names_(std::move(names)), limits_(limits), counted_(names_.size(), 0) {
    const unsigned threads = names_.empty() ? 0 : std::max(1u, limits_.threads);
    helpers_.reserve(threads);
    for (unsigned i = 0; i < threads; ++i) helpers_.emplace_back([this] { work(); });
}

FolderReadAhead::~FolderReadAhead() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    changed_.notify_all();
    for (auto& helper : helpers_) helper.join();
}

void FolderReadAhead::reached(std::size_t index) {
    {
        std::lock_guard lock(mutex_);
        if (index < position_) return;
        // Files the reader has come to no longer count against the distance ahead.
        for (std::size_t i = position_; i < std::min(index, counted_.size()); ++i) {
            aheadBytes_ -= counted_[i];
            counted_[i] = 0;
        }
        position_ = index;
        // Helpers that fell behind skip what the reader has already read.
        next_ = std::max(next_, index + 1);
    }
    changed_.notify_all();
}

bool FolderReadAhead::mayTake() const {
    return next_ < names_.size() && next_ <= position_ + limits_.files && aheadBytes_ < limits_.bytes;
}

void FolderReadAhead::work() {
    std::unique_lock lock(mutex_);
    for (;;) {
        changed_.wait(lock, [this] { return stopping_ || next_ >= names_.size() || mayTake(); });
        if (stopping_ || next_ >= names_.size()) return;
        const std::size_t index = next_++;
        ++busy_;
        lock.unlock();
        const std::uint64_t length = request(index);
        lock.lock();
        --busy_;
        if (index > position_) {
            counted_[index] = std::min(length, limits_.bytes);
            aheadBytes_ += counted_[index];
        }
        changed_.notify_all();
    }
}

std::uint64_t FolderReadAhead::request(std::size_t index) const {
    const std::filesystem::path path = folder_ / text::cp1252ToUtf8(names_[index]);
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return 0;  // gone or refused: the reader will find out for itself
    struct stat st {};
    std::uint64_t length = 0;
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
        length = static_cast<std::uint64_t>(st.st_size);
        // Starts the reads and returns; the pages arrive while the reader is busy elsewhere.
        // Beyond the byte budget the kernel's own readahead keeps up with a sequential reader.
        const auto wanted = static_cast<off_t>(std::min(length, limits_.bytes));
        if (wanted > 0) ::posix_fadvise(fd, 0, wanted, POSIX_FADV_WILLNEED);
    }
    ::close(fd);
    return length;
}

void FolderReadAhead::waitIdle() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return busy_ == 0 && !mayTake(); });
}

}  // namespace korvalen::platform::linux_env
