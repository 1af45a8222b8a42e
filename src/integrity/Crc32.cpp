/*
 * Computes CRC-32 with a 256-entry table built at compile time; update forwards to the
 * byte-at-a-time loop.
 */
#include "integrity/Crc32.h"

#include <array>

namespace korvalen::crc32 {
namespace {

constexpr std::array<std::uint32_t, 256> makeTable() {
    std::array<std::uint32_t, 256> t{};
    for (std::uint32_t i = 0; i < 256; ++i) {
        std::uint32_t c = i;
        // Entry i is the register after byte i has been shifted through eight reflected steps. The
        // static_assert pins three entries, so a wrong table fails to compile.
        for (int k = 0; k < 8; ++k) c = (c & 1u) ? (c >> 1) ^ 0xEDB88320u : c >> 1;
        t[i] = c;
    }
    return t;
}

constexpr auto kTable = makeTable();
static_assert(kTable[1] == 0x77073096u && kTable[128] == 0xEDB88320u && kTable[255] == 0x2D02EF8Du);

}  // namespace

std::uint32_t updateBytewise(std::uint32_t reg, const std::uint8_t* data, std::size_t size) {
    // The register's low byte XOR the data byte indexes the table, and the register shifts right
    // by eight.
    for (std::size_t i = 0; i < size; ++i) reg = (reg >> 8) ^ kTable[(reg ^ data[i]) & 0xFFu];
    return reg;
}

std::uint32_t update(std::uint32_t reg, const std::uint8_t* data, std::size_t size) {
    return updateBytewise(reg, data, size);
}

}  // namespace korvalen::crc32
