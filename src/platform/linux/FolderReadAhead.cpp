#include "platform/linux/FolderReadAhead.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <utility>

namespace korvalen::platform::linux_env {

namespace {

// After this many files in a row were found in memory, only every kCachedStride-th is looked at,
// the stride doubling with every further one found up to kCachedStride << kCachedDoublings: each
// look wakes a helper and costs the reader's processor a little.
constexpr std::size_t kCachedRun = 32;
constexpr std::size_t kCachedStride = 16;
constexpr std::size_t kCachedDoublings = 4;

// A file this small is read whole by the helper, which waits for the disk so that the reader does
// not: asking the kernel to read it instead costs as much as the read and leaves the reader waiting
// for the opening of every file.
constexpr std::size_t kReadWhole = std::size_t{128} << 10;

// A file this small is kept for the reader once read: for it, the reader's own open and read
// cost as much as the helper's, and the bytes held stay small.
constexpr std::size_t kHoldWhole = std::size_t{64} << 10;

// Whether the file's first page is in the page cache. Looked up without reading: a read that is
// not to wait still starts the disk on a missing page, and on a fast disk it then comes back with
// the byte, so a file whose first pages it had just read would pass for one already in memory.
bool firstPageInMemory(int fd) {
    const auto page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
    void* map = ::mmap(nullptr, page, PROT_READ, MAP_SHARED, fd, 0);
    if (map == MAP_FAILED) return false;
    unsigned char state = 0;
    const bool inMemory = ::mincore(map, page, &state) == 0 && (state & 1u) != 0;
    ::munmap(map, page);
    return inMemory;
}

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

std::optional<std::string> FolderReadAhead::reached(std::size_t index) {
    std::unique_lock lock(mutex_);
    if (index < position_) return std::nullopt;
    // Files the reader has come to no longer count against the distance ahead.
    for (std::size_t i = position_; i < std::min(index, counted_.size()); ++i) {
        aheadBytes_ -= counted_[i];
        counted_[i] = 0;
    }
    position_ = index;
    // What was kept for files the reader passed by is no one's any more.
    for (auto it = held_.begin(); it != held_.end() && it->first < index;) {
        heldTotal_ -= it->second.size();
        it = held_.erase(it);
    }
    // Helpers that fell behind skip what the reader has already read.
    next_ = std::max(next_, index + 1);
    // Waking the helpers for every file the reader passes cost it a futex call a file when
    // the files were in memory already; they are woken once a quarter of the window is free.
    const std::size_t limit = std::min(position_ + limits_.files + 1, names_.size());
    const std::size_t room = limit > next_ ? limit - next_ : 0;
    const bool worthWaking = room > 0 && aheadBytes_ < limits_.bytes &&
                             (room >= std::max<std::size_t>(1, limits_.files / 4) || limit == names_.size());
    if (waiting_ > 0 && worthWaking) changed_.notify_all();
    // A helper on this very file is further along than the reader would be on its own.
    const auto helperOnIt = [&] { return std::find(inFlight_.begin(), inFlight_.end(), index) != inFlight_.end(); };
    if (helperOnIt()) {
        ++takers_;
        changed_.wait(lock, [&] { return !helperOnIt(); });
        --takers_;
    }
    const auto kept = held_.find(index);
    if (kept == held_.end()) return std::nullopt;
    std::optional<std::string> bytes = std::move(kept->second);
    heldTotal_ -= bytes->size();
    held_.erase(kept);
    return bytes;
}

bool FolderReadAhead::mayTake() const {
    return next_ < names_.size() && next_ <= position_ + limits_.files && aheadBytes_ < limits_.bytes;
}

void FolderReadAhead::work() {
    std::vector<char> scratch;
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
        next_ += passingOver ? kCachedStride << std::min(cachedRun_ - kCachedRun, kCachedDoublings) : 1;
        ++busy_;
        inFlight_.push_back(index);
        const bool mayHold = heldTotal_ < limits_.heldBytes;
        lock.unlock();
        Request done = request(index, scratch, mayHold);
        lock.lock();
        --busy_;
        std::erase(inFlight_, index);
        // Kept only while the reader has not passed the file meanwhile.
        if (done.whole && index >= position_) {
            heldTotal_ += done.whole->size();
            held_.insert_or_assign(index, std::move(*done.whole));
        }
        if (done.asked) requested_.push_back(index);
        cachedRun_ = done.wasCached ? cachedRun_ + 1 : 0;
        // A file missing from memory after a run of files that were not: the ones passed over
        // since are asked for after all.
        if (!done.wasCached && passingOver) next_ = std::min(next_, std::max(index, position_) + 1);
        if (index > position_) {
            // A file asked for twice counts once.
            aheadBytes_ -= counted_[index];
            counted_[index] = std::min(done.length, limits_.bytes);
            aheadBytes_ += counted_[index];
        }
        if (idleWaiters_ > 0 || takers_ > 0) changed_.notify_all();
    }
}

FolderReadAhead::Request FolderReadAhead::request(std::size_t index, std::vector<char>& scratch, bool mayHold) const {
    const std::filesystem::path path = folder_ / names_[index];
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    Request done;
    if (fd < 0) return done;  // gone or refused: the reader will find out for itself
    struct stat st {};
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
        done.length = static_cast<std::uint64_t>(st.st_size);
        const auto wanted = static_cast<std::size_t>(std::min(done.length, limits_.bytes));
        if (wanted > 0 && wanted <= kReadWhole) {
            // One byte more than the file holds: a read that comes back short of it has met the
            // end, so the bytes are the whole file, even if it changed since fstat.
            scratch.resize(kReadWhole + 1);
            iovec piece{scratch.data(), wanted + 1};
            // A read that must not wait succeeds only on what is in memory; it may start the disk,
            // which the read after it waits for anyway.
            ssize_t got = ::preadv2(fd, &piece, 1, 0, RWF_NOWAIT);
            done.wasCached = got == static_cast<ssize_t>(wanted);
            if (!done.wasCached) {
                got = ::pread(fd, scratch.data(), wanted + 1, 0);
                done.asked = got >= 0;
            }
            if (mayHold && got >= 0 && static_cast<std::size_t>(got) <= std::min(wanted, kHoldWhole)) {
                done.whole.emplace(scratch.data(), static_cast<std::size_t>(got));
            }
        } else if (wanted == 0 && mayHold) {
            // An empty file needs no read, only the check that it is still empty.
            char byte = 0;
            if (::pread(fd, &byte, 1, 0) == 0) done.whole.emplace();
        } else if (wanted > 0) {
            // Starts the reads and returns; the pages arrive while the reader is busy elsewhere.
            // Beyond the byte budget the kernel's own readahead keeps up with a sequential reader.
            done.wasCached = firstPageInMemory(fd);
            done.asked =
                !done.wasCached && ::posix_fadvise(fd, 0, static_cast<off_t>(wanted), POSIX_FADV_WILLNEED) == 0;
        }
    }
    ::close(fd);
    return done;
}

void FolderReadAhead::waitIdle() {
    std::unique_lock lock(mutex_);
    ++idleWaiters_;
    changed_.notify_all();  // helpers held back for a larger batch take what they may now
    changed_.wait(lock, [this] { return busy_ == 0 && !mayTake(); });
    --idleWaiters_;
}

std::vector<std::size_t> FolderReadAhead::requested() {
    std::lock_guard lock(mutex_);
    std::vector<std::size_t> sorted = requested_;
    std::sort(sorted.begin(), sorted.end());
    return sorted;
}

}  // namespace korvalen::platform::linux_env
