/*
 * Steps a 24-bit state by multiply-add modulo 2^24 and scales it into [0, 1); randomize reseeds
 * the state's middle bits.
 */
#include "app/RandomGenerator.h"

#include <bit>

namespace korvalen {

float RandomGenerator::next() {
    state_ = (state_ * 0x43FD43FDu + 0xC39EC3u) & 0xFFFFFFu;
    return static_cast<float>(state_) / 16777216.0f;
}

void RandomGenerator::randomize(double start) {
    const auto bits = std::bit_cast<std::uint32_t>(static_cast<float>(start));
    const std::uint32_t mixed = ((bits >> 16) ^ (bits & 0xFFFFu)) << 8;
    // Only bits 8 to 23 change, set from the XOR of the float's two 16-bit halves.
    state_ = (state_ & 0xFF0000FFu) | (mixed & 0x00FFFF00u);
}

}  // namespace korvalen
