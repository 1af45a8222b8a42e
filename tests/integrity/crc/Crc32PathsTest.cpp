#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "integrity/Crc32.h"
#include "integrity/Crc32Internal.h"
#include "integrity/clsCRC.h"

namespace korvalen::crc32 {
namespace {

std::vector<std::uint8_t> randomBytes(std::mt19937& rng, std::size_t n) {
    std::vector<std::uint8_t> v(n);
    for (auto& b : v) b = static_cast<std::uint8_t>(rng());
    return v;
}

// x^n mod P, one multiplication by x at a time on the reflected register (the way the table is
// built), as an independent check of the folding constants.
std::uint32_t reflectedPowByShifts(unsigned n) {
    std::uint32_t r = 0x80000000u;  // x^0: the reflected register holds x^0 in bit 31
    for (unsigned i = 0; i < n; ++i) r = (r & 1u) ? (r >> 1) ^ 0xEDB88320u : r >> 1;
    return r;
}

TEST(Crc32Constants, FoldingConstantsArePowersOfXModP) {
    for (unsigned n : {31u, 32u, 33u, 63u, 127u, 191u, 255u, 447u, 575u, 2047u, 2111u}) {
        EXPECT_EQ(detail::reflect32(detail::xPowModP(n)), reflectedPowByShifts(n)) << "x^" << n;
    }
    // x^32 mod P is the polynomial itself without its top term.
    EXPECT_EQ(detail::xPowModP(32), 0x04C11DB7u);
    const auto k = detail::foldConstants(128);
    EXPECT_EQ(k.low, std::uint64_t{detail::reflect32(detail::xPowModP(191))} << 32);
    EXPECT_EQ(k.high, std::uint64_t{detail::reflect32(detail::xPowModP(127))} << 32);
}

TEST(Crc32Dispatch, FastPathsAreOfferedWhereTheProcessorHasThem) {
    const auto impls = availableImplementations();
    ASSERT_GE(impls.size(), 2u);
    EXPECT_EQ(impls[0], Impl::Bytewise);
    EXPECT_EQ(impls[1], Impl::Slicing);
    EXPECT_EQ(bestImplementation(), impls.back());
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
    // Cross-check the engine's own CPUID reading against the compiler's.
    EXPECT_EQ(isSupported(Impl::Clmul), __builtin_cpu_supports("pclmul") && __builtin_cpu_supports("sse4.1"));
    const bool vpclmul256 =
        isSupported(Impl::Clmul) && __builtin_cpu_supports("vpclmulqdq") && __builtin_cpu_supports("avx2");
    EXPECT_EQ(isSupported(Impl::Vpclmul256), vpclmul256);
    EXPECT_EQ(isSupported(Impl::Vpclmul512), vpclmul256 && __builtin_cpu_supports("avx512f") &&
                                                 __builtin_cpu_supports("avx512vl") &&
                                                 __builtin_cpu_supports("avx512bw"));
#endif
}

TEST(Crc32Dispatch, ForcedPathIsUsedByUpdateAndTheClass) {
    std::mt19937 rng(7);
    const auto data = randomBytes(rng, 5000);
    const std::uint32_t expected = updateBytewise(0xFFFFFFFFu, data.data(), data.size());
    for (Impl impl : availableImplementations()) {
        ASSERT_TRUE(setImplementation(impl));
        EXPECT_EQ(currentImplementation(), impl);
        EXPECT_EQ(update(0xFFFFFFFFu, data.data(), data.size()), expected) << implementationName(impl);
        clsCRC crc;
        EXPECT_EQ(crc.CalculateBytes(data), static_cast<std::int32_t>(~expected)) << implementationName(impl);
    }
    for (Impl impl : {Impl::Bytewise, Impl::Slicing, Impl::Clmul, Impl::Vpclmul256, Impl::Vpclmul512}) {
        if (!isSupported(impl)) {
            EXPECT_FALSE(setImplementation(impl));
            EXPECT_NE(currentImplementation(), impl);
        }
    }
    ASSERT_TRUE(setImplementation(bestImplementation()));
}

// Every path, for the catalogue check value; the paths other than the reference, for comparison.
class Crc32Path : public ::testing::TestWithParam<Impl> {};
class Crc32FastPath : public ::testing::TestWithParam<Impl> {};

std::vector<Impl> fasterPaths() {
    auto impls = availableImplementations();
    std::erase(impls, Impl::Bytewise);
    return impls;
}

std::string pathName(const ::testing::TestParamInfo<Impl>& info) { return implementationName(info.param); }

TEST_P(Crc32Path, CheckValue) {
    const std::string text = "123456789";
    const auto* p = reinterpret_cast<const std::uint8_t*>(text.data());
    EXPECT_EQ(~updateWith(GetParam(), 0xFFFFFFFFu, p, text.size()), 0xCBF43926u);
}

// Every length up to a few folding blocks (all tails and thresholds), then random lengths, each at
// a random offset from alignment, from a random register. The data ends exactly at the end of its
// allocation so that a read past it shows under AddressSanitizer.
TEST_P(Crc32FastPath, MatchesBytewiseForEveryLengthAndAlignment) {
    std::mt19937 rng(12345);
    std::vector<std::size_t> lengths;
    for (std::size_t n = 0; n <= 1100; ++n) lengths.push_back(n);
    std::uniform_int_distribution<std::size_t> anyLength(0, 10000);
    for (int i = 0; i < 400; ++i) lengths.push_back(anyLength(rng));
    lengths.push_back(10000);
    for (const std::size_t n : lengths) {
        const std::size_t offset = rng() % 64;
        const auto buffer = randomBytes(rng, offset + n);
        const std::uint8_t* data = buffer.data() + offset;
        const std::uint32_t reg = rng();
        ASSERT_EQ(updateWith(GetParam(), reg, data, n), updateBytewise(reg, data, n))
            << "length " << n << " offset " << offset;
    }
}

TEST_P(Crc32FastPath, PiecesGiveTheSameRegisterAsTheWhole) {
    std::mt19937 rng(99);
    for (int round = 0; round < 200; ++round) {
        const std::size_t n = rng() % 10001;
        const auto data = randomBytes(rng, n);
        const std::uint32_t whole = updateBytewise(0xFFFFFFFFu, data.data(), n);
        std::uint32_t reg = 0xFFFFFFFFu;
        // Mostly short pieces with the odd long one, so that every path meets ragged boundaries.
        for (std::size_t pos = 0; pos < n;) {
            const std::size_t limit = (rng() % 4 == 0) ? 3000 : 70;
            const std::size_t piece = std::min<std::size_t>(n - pos, rng() % (limit + 1));
            reg = updateWith(GetParam(), reg, data.data() + pos, piece);
            pos += piece;
        }
        ASSERT_EQ(reg, whole) << "length " << n;
    }
}

TEST_P(Crc32FastPath, LongRunsOfEqualBytes) {
    for (const std::uint8_t fill : {std::uint8_t{0x00}, std::uint8_t{0xFF}}) {
        const std::vector<std::uint8_t> data((1u << 20) + 77, fill);
        for (const std::uint32_t reg : {0u, 0xFFFFFFFFu}) {
            EXPECT_EQ(updateWith(GetParam(), reg, data.data(), data.size()),
                      updateBytewise(reg, data.data(), data.size()));
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Available, Crc32Path, ::testing::ValuesIn(availableImplementations()), pathName);
INSTANTIATE_TEST_SUITE_P(Available, Crc32FastPath, ::testing::ValuesIn(fasterPaths()), pathName);

}  // namespace
}  // namespace korvalen::crc32
