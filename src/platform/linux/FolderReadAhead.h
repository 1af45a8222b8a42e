#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace korvalen::platform::linux_env {

// Brings files of one host folder into the page cache a bounded distance ahead of a reader that
// reads them in order, so that a disk has reads in flight while the reader works on what came
// before. The helper threads read small files whole and ask the kernel to read larger ones; the
// smallest they keep for the reader (take()), who then needs no call of its own for them: on a
// machine with few processors, opening and reading every file twice cost as much as the disk. A
// file they cannot open is simply left to the reader. Many helpers wait on the disk at once:
// opening a file whose inode is not in memory is a read of its own, and a disk serves many such
// reads together about as fast as one.
class FolderReadAhead {
public:
    struct Limits {
        std::size_t files = 256;                        // files taken ahead of the reader's position
        std::uint64_t bytes = std::uint64_t{64} << 20;  // bytes of those files
        unsigned threads = 16;
        std::uint64_t heldBytes = std::uint64_t{4} << 20;  // bytes of read files kept for the reader
    };

    // `names` are host names of files in `folder`; they must outlive this object.
    FolderReadAhead(std::filesystem::path folder, std::vector<std::string_view> names, Limits limits);
    FolderReadAhead(const FolderReadAhead&) = delete;
    FolderReadAhead& operator=(const FolderReadAhead&) = delete;
    // Waits for the helpers, each of which finishes at most the file it is on.
    ~FolderReadAhead();

    // The reader has come to the file at this position of `names`. Returns its whole content when
    // a helper has read it and kept it (the file as it was moments before, read by the same host
    // path), waiting while a helper is on it; nullopt when the reader is to read it itself.
    std::optional<std::string> reached(std::size_t index);

    // Blocks until the helpers have dealt with every file they may take now; for tests.
    void waitIdle();
    // The files the kernel was asked to read so far, in ascending order; for tests, which cannot
    // rely on the page cache to show it (the kernel may drop or delay what it was asked for).
    std::vector<std::size_t> requested();

private:
    void work();
    struct Request {
        std::uint64_t length = 0;          // 0 when the file cannot be opened
        bool wasCached = false;            // its start was in memory, so nothing was asked for
        bool asked = false;                // the kernel was asked to read it
        std::optional<std::string> whole;  // the file's whole content, when it was read and may be kept
    };
    // Reads the file, or asks for it to be read, unless its start is in memory already. `scratch`
    // is the helper's own buffer for what it reads; `mayHold` whether a whole small file may be kept.
    Request request(std::size_t index, std::vector<char>& scratch, bool mayHold) const;
    bool mayTake() const;

    const std::filesystem::path folder_;
    const std::vector<std::string_view> names_;
    const Limits limits_;

    std::mutex mutex_;
    std::condition_variable changed_;
    std::size_t next_ = 0;      // the next file a helper takes
    std::size_t position_ = 0;  // the file the reader is on
    std::size_t busy_ = 0;      // helpers inside request()
    std::size_t waiting_ = 0;   // helpers waiting for room
    std::size_t idleWaiters_ = 0;
    std::size_t cachedRun_ = 0;  // files in a row found in memory
    std::uint64_t aheadBytes_ = 0;
    std::vector<std::uint64_t> counted_;  // bytes counted in aheadBytes_ for each file
    std::vector<std::size_t> requested_;
    std::vector<std::size_t> inFlight_;  // files helpers are on
    std::map<std::size_t, std::string> held_;
    std::uint64_t heldTotal_ = 0;
    std::size_t takers_ = 0;  // readers waiting for a helper to finish their file
    bool stopping_ = false;
    std::vector<std::thread> helpers_;
};

}  // namespace korvalen::platform::linux_env
