#include "platform/linux/FolderReadAhead.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace korvalen::platform::linux_env {
namespace {

namespace fs = std::filesystem;

constexpr std::size_t kFileBytes = std::size_t{256} << 10;

class FolderReadAheadTest : public ::testing::Test {
protected:
    FolderReadAheadTest() {
        std::string pattern = (fs::temp_directory_path() / "korvalen-readahead-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
        folder_ = pattern;
    }
    ~FolderReadAheadTest() override {
        std::error_code ec;
        fs::remove_all(folder_, ec);
    }

    // Files of kFileBytes each, written to the disk so that their pages can be dropped.
    std::vector<std::string> makeFiles(int count, std::size_t bytes = kFileBytes) {
        std::vector<std::string> names;
        const std::string content(bytes, 'k');
        for (int i = 0; i < count; ++i) {
            names.push_back("F" + std::to_string(i) + ".DLL");
            std::ofstream(folder_ / names.back(), std::ios::binary) << content;
        }
        ::sync();
        return names;
    }

    // Drops a file's pages from the page cache; false where the file system keeps them anyway.
    bool evict(const std::string& name) const {
        const int fd = ::open((folder_ / name).c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) return false;
        ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
        ::close(fd);
        return residentPages(name) == 0;
    }

    // How many of the file's pages are in memory.
    std::size_t residentPages(const std::string& name) const {
        const int fd = ::open((folder_ / name).c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) return 0;
        void* map = ::mmap(nullptr, kFileBytes, PROT_READ, MAP_SHARED, fd, 0);
        ::close(fd);
        if (map == MAP_FAILED) return 0;
        const auto page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
        std::vector<unsigned char> in((kFileBytes + page - 1) / page);
        std::size_t resident = 0;
        if (::mincore(map, kFileBytes, in.data()) == 0) {
            for (const unsigned char c : in) resident += c & 1u;
        }
        ::munmap(map, kFileBytes);
        return resident;
    }

    // Evicts names[from...]; false where the file system keeps the pages in memory anyway.
    bool evictAll(const std::vector<std::string>& names, std::size_t from = 0) const {
        for (std::size_t i = from; i < names.size(); ++i) {
            if (!evict(names[i])) return false;
        }
        return true;
    }

    // Where the pages cannot be dropped (a file system in memory), every file is in memory: there
    // is nothing to read ahead, and the helpers must ask for none of the files.
    void expectNoneAskedFor(const std::vector<std::string>& names) const {
        ASSERT_GT(residentPages(names.front()), 0u);
        FolderReadAhead ahead(folder_, views(names), {.files = 128, .bytes = std::uint64_t{1} << 30, .threads = 2});
        ahead.waitIdle();
        EXPECT_EQ(ahead.requested(), std::vector<std::size_t>{});
    }

    static std::vector<std::string_view> views(const std::vector<std::string>& names) {
        return {names.begin(), names.end()};
    }

    fs::path folder_;
};

// What the helpers asked the kernel for is checked through requested(): whether the kernel then
// read it is its own affair (it may drop or delay such a request under load). That nothing
// further was read is also checked in the page cache.
using Indexes = std::vector<std::size_t>;

Indexes range(std::size_t first, std::size_t end) {
    Indexes out;
    for (std::size_t i = first; i < end; ++i) out.push_back(i);
    return out;
}

TEST_F(FolderReadAheadTest, ReadsTheNextFilesAndNoFurtherThanItsLimit) {
    const auto names = makeFiles(8);
    if (!evictAll(names)) return expectNoneAskedFor(names);
    FolderReadAhead ahead(folder_, views(names), {.files = 3, .bytes = std::uint64_t{1} << 30, .threads = 2});
    ahead.waitIdle();
    // The reader is on the first file: it and the three after it are asked for, the rest wait.
    EXPECT_EQ(ahead.requested(), range(0, 4));
    for (int i = 4; i < 8; ++i) EXPECT_EQ(residentPages(names[std::size_t(i)]), 0u) << i;

    // The file the reader has come to is its own to read.
    ahead.reached(4);
    ahead.waitIdle();
    EXPECT_EQ(ahead.requested(), (Indexes{0, 1, 2, 3, 5, 6, 7}));
}

// A small file is read by the helper itself, so it is in memory once the helper is done with it;
// one that was in memory already is not asked for.
TEST_F(FolderReadAheadTest, SmallFilesAreReadWholeAndThoseInMemoryLeftAlone) {
    const auto names = makeFiles(6, 3000);
    if (!evictAll(names, 3)) return expectNoneAskedFor(names);
    for (std::size_t i = 0; i < 3; ++i) ASSERT_GT(residentPages(names[i]), 0u) << i;
    FolderReadAhead ahead(folder_, views(names), {.files = 4, .bytes = std::uint64_t{1} << 30, .threads = 3});
    ahead.waitIdle();
    EXPECT_EQ(ahead.requested(), range(3, 5));
    EXPECT_GT(residentPages(names[3]), 0u);
    EXPECT_GT(residentPages(names[4]), 0u);
    EXPECT_EQ(residentPages(names[5]), 0u) << "beyond the limit";
}

TEST_F(FolderReadAheadTest, TheByteLimitHoldsItBackUntilTheReaderMovesOn) {
    const auto names = makeFiles(4);
    if (!evictAll(names)) return expectNoneAskedFor(names);
    // Room for about one file beyond the one the reader is on.
    FolderReadAhead ahead(folder_, views(names), {.files = 16, .bytes = kFileBytes + 1, .threads = 1});
    ahead.waitIdle();
    EXPECT_EQ(ahead.requested(), range(0, 3));
    EXPECT_EQ(residentPages(names[3]), 0u);
    ahead.reached(2);
    ahead.waitIdle();
    EXPECT_EQ(ahead.requested(), range(0, 4));
}

TEST_F(FolderReadAheadTest, FilesThatVanishOrAreNoFilesAreSkippedAndTheRestStillRead) {
    auto names = makeFiles(4);
    fs::create_directory(folder_ / "FOLDER.DLL");
    // A pipe nobody writes to: opening it for reading must not wait for a writer.
    ASSERT_EQ(::mkfifo((folder_ / "PIPE.DLL").c_str(), 0644), 0);
    const std::string last = names.back();
    names.pop_back();
    names.insert(names.begin() + 1, "MISSING.DLL");
    names.insert(names.end(), {"FOLDER.DLL", "PIPE.DLL", last});
    if (!evict(last)) return expectNoneAskedFor(names);
    FolderReadAhead ahead(folder_, views(names), {.files = 64, .bytes = std::uint64_t{1} << 30, .threads = 3});
    fs::remove(folder_ / names[2]);  // gone while the helpers may be on it
    ahead.waitIdle();
    const Indexes asked = ahead.requested();
    EXPECT_NE(std::find(asked.begin(), asked.end(), names.size() - 1), asked.end());
    for (const std::size_t none : {1, 4, 5})
        EXPECT_EQ(std::find(asked.begin(), asked.end(), none), asked.end()) << none;
}

// Files already in memory are looked at only now and then; the first one found missing brings
// back the reading of every file after it.
TEST_F(FolderReadAheadTest, AfterManyFilesInMemoryTheFirstMissingOneIsReadWithAllAfterIt) {
    const auto names = makeFiles(80);
    if (!evictAll(names, 40)) return expectNoneAskedFor(names);
    FolderReadAhead ahead(folder_, views(names), {.files = 128, .bytes = std::uint64_t{1} << 30, .threads = 1});
    ahead.waitIdle();
    // 0-31 are looked at one by one, then 32 and 48 (every 16th); 48 is missing, so all after it follow.
    EXPECT_EQ(ahead.requested(), range(48, 80));
}

TEST_F(FolderReadAheadTest, NothingMoreIsReadOnceTheReaderHasStopped) {
    const auto names = makeFiles(12);
    if (!evictAll(names)) return expectNoneAskedFor(names);
    Indexes asked;
    {
        FolderReadAhead ahead(folder_, views(names), {.files = 2, .bytes = std::uint64_t{1} << 30, .threads = 2});
        ahead.reached(1);
        ahead.waitIdle();
        asked = ahead.requested();
    }  // the reader stops at the second file; the helpers end with it
    ASSERT_FALSE(asked.empty());
    EXPECT_EQ(asked.back(), 3u);
    for (std::size_t i = 4; i < names.size(); ++i) EXPECT_EQ(residentPages(names[i]), 0u) << i;
}

// The smallest files a helper read are handed to the reader whole, once, and only up to the
// bytes it may keep; larger ones, and those of files the reader passed by, are not.
TEST_F(FolderReadAheadTest, SmallFilesReadAheadAreHandedToTheReaderWholeAndOnce) {
    auto names = makeFiles(4, 3000);
    std::ofstream(folder_ / "LARGE.DLL", std::ios::binary) << std::string(std::size_t{65} << 10, 'k');
    std::ofstream(folder_ / "EMPTY.DLL", std::ios::binary).flush();
    names.insert(names.end(), {"LARGE.DLL", "EMPTY.DLL"});
    // One helper, two files ahead, so which files fit in what may be kept is known: 0 and 1
    // (6,000 bytes of a 5,000-byte allowance, checked before each read), not 2.
    FolderReadAhead ahead(folder_, views(names),
                          {.files = 2, .bytes = std::uint64_t{1} << 30, .threads = 1, .heldBytes = 5000});
    ahead.waitIdle();
    EXPECT_EQ(ahead.reached(0), std::string(3000, 'k'));
    EXPECT_EQ(ahead.reached(0), std::nullopt) << "given once";
    // 1 is passed by: what was kept of it is dropped, and the allowance is free for 3 and on.
    EXPECT_EQ(ahead.reached(2), std::nullopt) << "read when there was no room to keep it";
    ahead.waitIdle();
    EXPECT_EQ(ahead.reached(3), std::string(3000, 'k'));
    EXPECT_EQ(ahead.reached(4), std::nullopt) << "too large to keep";
    ahead.waitIdle();
    EXPECT_EQ(ahead.reached(5), std::string()) << "an empty file is kept as empty";
}

// A file changed after a helper read it is handed over as it was read: the reader sees the file
// as it was a moment before it came to it, never a mixture.
TEST_F(FolderReadAheadTest, AKeptFileIsTheWholeFileAsTheHelperReadIt) {
    const auto names = makeFiles(2, 100);
    FolderReadAhead ahead(folder_, views(names), {.files = 4, .bytes = std::uint64_t{1} << 30, .threads = 1});
    ahead.waitIdle();
    std::ofstream(folder_ / names[1], std::ios::binary | std::ios::app) << "more";
    EXPECT_EQ(ahead.reached(0), std::string(100, 'k'));
    EXPECT_EQ(ahead.reached(1), std::string(100, 'k'));
}

}  // namespace
}  // namespace korvalen::platform::linux_env
