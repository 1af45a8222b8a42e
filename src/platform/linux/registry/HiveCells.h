#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>

// The cells of a binary registry hive file, read on demand with pread() through a small cache of
// the blocks read: nothing is mapped (a failing disk then gives read errors, never a bus error) and
// only the cells asked for are read. Every offset and size is checked against the hive's length, so
// a damaged file costs at most time and memory in proportion to it. Used from one thread.
namespace korvalen::platform::hive {

class HiveCells {
public:
    // Cell offsets count from here: the first hbin follows the 4096-byte base block.
    static constexpr std::uint64_t kFirstBin = 4096;

    // Takes the descriptor; cellsEnd is where the readable cells end, counted as cell offsets.
    HiveCells(int fd, std::uint64_t cellsEnd) : fd_(fd), cellsEnd_(cellsEnd) {}
    ~HiveCells();
    HiveCells(const HiveCells&) = delete;
    HiveCells& operator=(const HiveCells&) = delete;

    // The payload of the allocated cell at `offset`: nullopt when the offset is not a cell's (unaligned,
    // outside the hive), the cell is free, its size runs past the end, or the read fails.
    std::optional<std::string> cell(std::uint32_t offset) const;
    // The first `size` bytes of that payload alone, or nullopt as above or when the cell is shorter.
    std::optional<std::string> cellPrefix(std::uint32_t offset, std::size_t size) const;
    std::uint64_t cellsEnd() const { return cellsEnd_; }
    // `size` bytes at an absolute position in the file, through the cache.
    bool read(std::uint64_t position, std::size_t size, char* out) const;

private:
    static constexpr std::size_t kBlock = 4096;
    // 1 MiB: a key, its lists and its values' cells lie close together; a walk down seven keys
    // touches far fewer blocks than this.
    static constexpr std::size_t kMaxBlocks = 256;
    using Block = std::array<char, kBlock>;

    std::optional<std::uint32_t> payloadSize(std::uint32_t offset) const;
    const Block* block(std::uint64_t index, std::size_t* valid) const;

    int fd_;
    std::uint64_t cellsEnd_;
    struct Cached {
        std::unique_ptr<Block> bytes;
        std::size_t valid = 0;
    };
    mutable std::unordered_map<std::uint64_t, Cached> cache_;
};

}  // namespace korvalen::platform::hive
