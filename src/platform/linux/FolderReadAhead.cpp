#include "platform/linux/FolderReadAhead.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <utility>

#include "text/Cp1252.h"

namespace korvalen::platform::linux_env {

namespace {

// After this many files in a row were found in memory, only every kCachedStride-th is looked at.
constexpr std::size_t kCachedRun = 32;
constexpr std::size_t kCachedStride = 16;

}  // namespace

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
        // Waking the helpers for every file the reader passes cost it a futex call a file when
        // the files were in memory already; they are woken once a quarter of the window is free.
        const std::size_t limit = std::min(position_ + limits_.files + 1, names_.size());
        const std::size_t room = limit > next_ ? limit - next_ : 0;
        const bool worthWaking = room > 0 && aheadBytes_ < limits_.bytes &&
                                 (room >= std::max<std::size_t>(1, limits_.files / 4) || limit == names_.size());
        if (waiting_ == 0 || !worthWaking) return;
    }
    changed_.notify_all();
}

bool FolderReadAhead::mayTake() const {
    return next_ < names_.size() && next_ <= position_ + limits_.files && aheadBytes_ < limits_.bytes;
}

void FolderReadAhead::work() {
    std::unique_lock lock(mutex_);
    for (;;) {
        ++waiting_;
        changed_.wait(lock, [this] { return stopping_ || next_ >= names_.size() || mayTake(); });
        --waiting_;
        if (stopping_ || next_ >= names_.size()) return;
        const std::size_t index = next_;
        // Where file after file is in memory already, asking for each is only a cost to the
        // reader's processor: a few are looked at, until one is found missing.
        const bool passingOver = cachedRun_ >= kCachedRun;
        next_ += passingOver ? kCachedStride : 1;
        ++busy_;
        lock.unlock();
        bool wasCached = false;
        const std::uint64_t length = request(index, wasCached);
        lock.lock();
        --busy_;
        cachedRun_ = wasCached ? cachedRun_ + 1 : 0;
        // A file missing from memory after a run of files that were not: the ones passed over
        // since are asked for after all.
        if (!wasCached && passingOver) next_ = std::min(next_, std::max(index, position_) + 1);
        if (index > position_) {
            // A file asked for twice counts once.
            aheadBytes_ -= counted_[index];
            counted_[index] = std::min(length, limits_.bytes);
            aheadBytes_ += counted_[index];
        }
        if (idleWaiters_ > 0) changed_.notify_all();
    }
}

std::uint64_t FolderReadAhead::request(std::size_t index, bool& wasCached) const {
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
        char first = 0;
        iovec piece{&first, 1};
        // Reads nothing from the disk: succeeds only when the file's start is in memory.
        wasCached = wanted > 0 && ::preadv2(fd, &piece, 1, 0, RWF_NOWAIT) == 1;
        if (wanted > 0 && !wasCached) ::posix_fadvise(fd, 0, wanted, POSIX_FADV_WILLNEED);
    }
    ::close(fd);
    return length;
}

void FolderReadAhead::waitIdle() {
    std::unique_lock lock(mutex_);
    ++idleWaiters_;
    changed_.notify_all();  // helpers held back for a larger batch take what they may now
    changed_.wait(lock, [this] { return busy_ == 0 && !mayTake(); });
    --idleWaiters_;
}

}  // namespace korvalen::platform::linux_env
