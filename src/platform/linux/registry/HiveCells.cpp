/*
 * Reads the cells of a binary hive with pread, in 4096-byte blocks kept in a cache keyed by block
 * index and emptied whenever it reaches kMaxBlocks. cell and cellPrefix first check the offset and
 * the size header through payloadSize, then copy the payload through read, which walks across
 * block boundaries. The destructor closes the descriptor the constructor took.
 */
#include "platform/linux/registry/HiveCells.h"

#include <unistd.h>

#include <cerrno>
#include <algorithm>
#include <climits>
#include <cstring>

namespace korvalen::platform::hive {

HiveCells::~HiveCells() {
    if (fd_ >= 0) ::close(fd_);
}

const HiveCells::Block* HiveCells::block(std::uint64_t index, std::size_t* valid) const {
    if (const auto it = cache_.find(index); it != cache_.end()) {
        *valid = it->second.valid;
        return it->second.bytes.get();
    }
    // Starting over when full keeps the bound without bookkeeping; the walks are short.
    if (cache_.size() >= kMaxBlocks) cache_.clear();
    auto bytes = std::make_unique<Block>();
    std::size_t got = 0;
    // Retries on EINTR and keeps reading after short reads; at end of file the block is kept with
    // fewer valid bytes, and read treats those as the end. A failed read returns null and caches
    // nothing.
    while (got < kBlock) {
        const ssize_t n = ::pread(fd_, bytes->data() + got, kBlock - got, static_cast<off_t>(index * kBlock + got));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return nullptr;
        if (n == 0) break;
        got += static_cast<std::size_t>(n);
    }
    *valid = got;
    return cache_.emplace(index, Cached{std::move(bytes), got}).first->second.bytes.get();
}

bool HiveCells::read(std::uint64_t position, std::size_t size, char* out) const {
    while (size > 0) {
        std::size_t valid = 0;
        const Block* b = block(position / kBlock, &valid);
        const std::size_t at = position % kBlock;
        // A position at or past its block's valid bytes is beyond the file's end, so the whole
        // read fails even if part was already copied.
        if (b == nullptr || at >= valid) return false;
        const std::size_t n = std::min(size, valid - at);
        std::memcpy(out, b->data() + at, n);
        out += n;
        size -= n;
        position += n;
    }
    return true;
}

std::optional<std::uint32_t> HiveCells::payloadSize(std::uint32_t offset) const {
    // Cells are 8-byte aligned and the first bin's 32-byte header comes before any.
    if (offset % 8 != 0 || offset < 32 || std::uint64_t{offset} + 4 > cellsEnd_) return std::nullopt;
    char raw[4];
    if (!read(kFirstBin + offset, 4, raw)) return std::nullopt;
    std::int32_t size = 0;
    std::memcpy(&size, raw, 4);
    // An allocated cell has a negative size that counts its own 4 bytes.
    if (size >= -4 || size == INT32_MIN) return std::nullopt;
    const auto total = static_cast<std::uint32_t>(-size);
    if (std::uint64_t{offset} + total > cellsEnd_) return std::nullopt;
    return total - 4;
}

std::optional<std::string> HiveCells::cell(std::uint32_t offset) const {
    const auto size = payloadSize(offset);
    if (!size) return std::nullopt;
    std::string out(*size, '\0');
    // The payload follows the 4-byte size field, and cell offsets count from kFirstBin.
    if (!read(kFirstBin + offset + 4, out.size(), out.data())) return std::nullopt;
    return out;
}

std::optional<std::string> HiveCells::cellPrefix(std::uint32_t offset, std::size_t size) const {
    const auto payload = payloadSize(offset);
    if (!payload || *payload < size) return std::nullopt;
    std::string out(size, '\0');
    // Only `size` bytes are read, so a large cell costs just its prefix.
    if (!read(kFirstBin + offset + 4, out.size(), out.data())) return std::nullopt;
    return out;
}

}  // namespace korvalen::platform::hive
