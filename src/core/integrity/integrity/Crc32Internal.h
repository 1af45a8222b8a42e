#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace korvalen::crc32::detail {

// Polynomial arithmetic over GF(2) for the folding constants. Here a polynomial of degree below 32
// is held with the coefficient of x^d in bit d; P is x^32 + 0x04C11DB7 (the unreflected form).
constexpr std::uint32_t kPolyNormal = 0x04C11DB7u;

// x^n mod P.
constexpr std::uint32_t xPowModP(unsigned n) {
    std::uint32_t r = 1;  // x^0
    for (unsigned i = 0; i < n; ++i) r = (r & 0x80000000u) ? (r << 1) ^ kPolyNormal : r << 1;
    return r;
}

constexpr std::uint32_t reflect32(std::uint32_t v) {
    std::uint32_t r = 0;
    for (int i = 0; i < 32; ++i) r |= ((v >> i) & 1u) << (31 - i);
    return r;
}

// A register of the reflected CRC holds the earliest bit lowest, so a 64-bit lane fed to a
// carry-less multiply holds x^63 in bit 0. A remainder R (degree < 32) in that layout is
// reflect32(R) in the top half.
constexpr std::uint64_t reflectedLane(std::uint32_t remainder) {
    return static_cast<std::uint64_t>(reflect32(remainder)) << 32;
}

// Folding a 128-bit remainder S = H*x^64 + L forward by `bits` multiplies H by x^(bits+64) and L
// by x^bits. The reflected multiply adds one factor x of its own, so the constants are one power
// lower: x^(bits+63) for the low lane (H), x^(bits-1) for the high lane (L).
struct FoldConstants {
    std::uint64_t low;
    std::uint64_t high;
};
constexpr FoldConstants foldConstants(unsigned bits) {
    return {reflectedLane(xPowModP(bits + 63)), reflectedLane(xPowModP(bits - 1))};
}

// Table of the byte-at-a-time loop.
extern const std::array<std::uint32_t, 256> kByteTable;

std::uint32_t updateSlicing(std::uint32_t reg, const std::uint8_t* data, std::size_t size);
// Folding paths; only valid on processors that support them (see CpuFeatures).
std::uint32_t updateClmul(std::uint32_t reg, const std::uint8_t* data, std::size_t size);
std::uint32_t updateVpclmul256(std::uint32_t reg, const std::uint8_t* data, std::size_t size);
std::uint32_t updateVpclmul512(std::uint32_t reg, const std::uint8_t* data, std::size_t size);

}  // namespace korvalen::crc32::detail
