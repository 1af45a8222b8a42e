#include <array>

#include "integrity/Crc32.h"
#include "integrity/Crc32Internal.h"

namespace korvalen::crc32::detail {
namespace {

constexpr std::size_t kSlices = 16;
using SliceTables = std::array<std::array<std::uint32_t, 256>, kSlices>;

// Table k maps a byte to its effect on the register once k zero bytes have followed it, so the
// sixteen lookups of one step are independent of each other.
constexpr SliceTables makeSliceTables() {
    SliceTables t{};
    for (std::uint32_t i = 0; i < 256; ++i) {
        std::uint32_t c = i;
        for (int k = 0; k < 8; ++k) c = (c & 1u) ? (c >> 1) ^ 0xEDB88320u : c >> 1;
        t[0][i] = c;
    }
    for (std::size_t k = 1; k < kSlices; ++k) {
        for (std::size_t i = 0; i < 256; ++i) {
            t[k][i] = (t[k - 1][i] >> 8) ^ t[0][t[k - 1][i] & 0xFFu];
        }
    }
    return t;
}

constexpr SliceTables kSliceTables = makeSliceTables();

}  // namespace

std::uint32_t updateSlicing(std::uint32_t reg, const std::uint8_t* data, std::size_t size) {
    // Raw table pointers: the hot loop carries no bounds checks.
    const std::uint32_t* t[kSlices];
    for (std::size_t k = 0; k < kSlices; ++k) t[k] = kSliceTables[k].data();
    // Bytes are read one by one (not as a word) so the result does not depend on byte order.
    while (size >= kSlices) {
        const std::uint8_t* p = data;
        reg = t[15][(reg ^ p[0]) & 0xFFu] ^ t[14][((reg >> 8) ^ p[1]) & 0xFFu] ^ t[13][((reg >> 16) ^ p[2]) & 0xFFu] ^
              t[12][((reg >> 24) ^ p[3]) & 0xFFu] ^ t[11][p[4]] ^ t[10][p[5]] ^ t[9][p[6]] ^ t[8][p[7]] ^ t[7][p[8]] ^
              t[6][p[9]] ^ t[5][p[10]] ^ t[4][p[11]] ^ t[3][p[12]] ^ t[2][p[13]] ^ t[1][p[14]] ^ t[0][p[15]];
        data += kSlices;
        size -= kSlices;
    }
    return updateBytewise(reg, data, size);
}

}  // namespace korvalen::crc32::detail
