// CRC-32 by folding with carry-less multiplication: the buffer is split into 128-bit lanes, each
// lane's running remainder is carried forward over the data between it and its next block by
// multiplying with x^n mod P, and the lanes are folded into one remainder at the end. The last
// 16-byte remainder and the bytes that do not fill a lane go through the table path, which turns
// the remainder into the CRC register.
//
// The functions carry their own target attributes, so the rest of the program is built for the
// baseline processor; the dispatcher only calls them where CPUID says they run.

#include <cstddef>

#include "integrity/Crc32.h"
#include "integrity/Crc32Internal.h"

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
#define KORVALEN_CRC_X86 1
#endif

namespace korvalen::crc32::detail {

#ifdef KORVALEN_CRC_X86

#define KORVALEN_TARGET_CLMUL __attribute__((target("sse4.1,pclmul")))
#define KORVALEN_TARGET_VPCLMUL256 __attribute__((target("sse4.1,pclmul,avx2,vpclmulqdq")))
#define KORVALEN_TARGET_VPCLMUL __attribute__((target("sse4.1,pclmul,avx2,avx512f,avx512vl,avx512bw,vpclmulqdq")))

namespace {

constexpr FoldConstants kFold128 = foldConstants(128);
constexpr FoldConstants kFold256 = foldConstants(256);
constexpr FoldConstants kFold384 = foldConstants(384);
constexpr FoldConstants kFold512 = foldConstants(512);
constexpr FoldConstants kFold1024 = foldConstants(1024);
constexpr FoldConstants kFold1536 = foldConstants(1536);
constexpr FoldConstants kFold2048 = foldConstants(2048);

KORVALEN_TARGET_CLMUL inline __m128i constants(const FoldConstants& k) {
    return _mm_set_epi64x(static_cast<long long>(k.high), static_cast<long long>(k.low));
}

// The remainder x carried forward by the distance the constants stand for.
KORVALEN_TARGET_CLMUL inline __m128i carry(__m128i x, __m128i k) {
    return _mm_xor_si128(_mm_clmulepi64_si128(x, k, 0x00), _mm_clmulepi64_si128(x, k, 0x11));
}

KORVALEN_TARGET_CLMUL inline __m128i fold(__m128i x, __m128i k, __m128i next) {
    return _mm_xor_si128(carry(x, k), next);
}

KORVALEN_TARGET_CLMUL inline __m128i load(const std::uint8_t* p) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}

// Folds 16-byte blocks into x while they last, then turns x into the register and feeds the rest.
KORVALEN_TARGET_CLMUL std::uint32_t finish(__m128i x, const std::uint8_t* data, std::size_t size) {
    const __m128i k128 = constants(kFold128);
    for (; size >= 16; data += 16, size -= 16) x = fold(x, k128, load(data));
    alignas(16) std::uint8_t remainder[16];
    _mm_store_si128(reinterpret_cast<__m128i*>(remainder), x);
    // From a zero register, the table path over the remainder's bytes gives remainder * x^32 mod P,
    // which is the register for everything folded so far.
    const std::uint32_t reg = updateSlicing(0, remainder, sizeof remainder);
    return updateBytewise(reg, data, size);
}

}  // namespace

KORVALEN_TARGET_CLMUL std::uint32_t updateClmul(std::uint32_t reg, const std::uint8_t* data, std::size_t size) {
    if (size < 64) return updateSlicing(reg, data, size);
    // Starting from register r equals starting from zero with r XORed into the first four bytes.
    __m128i x0 = _mm_xor_si128(load(data), _mm_cvtsi32_si128(static_cast<int>(reg)));
    __m128i x1 = load(data + 16);
    __m128i x2 = load(data + 32);
    __m128i x3 = load(data + 48);
    data += 64;
    size -= 64;
    const __m128i k512 = constants(kFold512);
    for (; size >= 64; data += 64, size -= 64) {
        x0 = fold(x0, k512, load(data));
        x1 = fold(x1, k512, load(data + 16));
        x2 = fold(x2, k512, load(data + 32));
        x3 = fold(x3, k512, load(data + 48));
    }
    const __m128i x = _mm_xor_si128(_mm_xor_si128(carry(x0, constants(kFold384)), carry(x1, constants(kFold256))),
                                    fold(x2, constants(kFold128), x3));
    return finish(x, data, size);
}

namespace {

KORVALEN_TARGET_VPCLMUL256 inline __m256i constants256(const FoldConstants& k) {
    const auto lo = static_cast<long long>(k.low);
    const auto hi = static_cast<long long>(k.high);
    return _mm256_set_epi64x(hi, lo, hi, lo);
}

KORVALEN_TARGET_VPCLMUL256 inline __m256i carry256(__m256i x, __m256i k) {
    return _mm256_xor_si256(_mm256_clmulepi64_epi128(x, k, 0x00), _mm256_clmulepi64_epi128(x, k, 0x11));
}

KORVALEN_TARGET_VPCLMUL256 inline __m256i fold256(__m256i x, __m256i k, __m256i next) {
    return _mm256_xor_si256(carry256(x, k), next);
}

KORVALEN_TARGET_VPCLMUL256 inline __m256i load256(const std::uint8_t* p) {
    return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
}

}  // namespace

KORVALEN_TARGET_VPCLMUL256 std::uint32_t updateVpclmul256(std::uint32_t reg, const std::uint8_t* data,
                                                          std::size_t size) {
    if (size < 256) return updateClmul(reg, data, size);
    // Eight 256-bit registers hold sixteen 128-bit lanes, 256 bytes per step: AVX2 has sixteen
    // registers, so this leaves room for the constants and the products.
    __m256i y[8];
    y[0] = _mm256_xor_si256(load256(data), _mm256_zextsi128_si256(_mm_cvtsi32_si128(static_cast<int>(reg))));
    for (std::ptrdiff_t i = 1; i < 8; ++i) y[i] = load256(data + 32 * i);
    data += 256;
    size -= 256;
    const __m256i k2048 = constants256(kFold2048);
    for (; size >= 256; data += 256, size -= 256) {
        for (std::ptrdiff_t i = 0; i < 8; ++i) y[i] = fold256(y[i], k2048, load256(data + 32 * i));
    }
    // Pairs, then pairs of pairs, so the combining chain is three multiplies deep.
    const __m256i k256 = constants256(kFold256);
    const __m256i k512 = constants256(kFold512);
    const __m256i k1024 = constants256(kFold1024);
    __m256i z = fold256(fold256(fold256(y[0], k256, y[1]), k512, fold256(y[2], k256, y[3])), k1024,
                        fold256(fold256(y[4], k256, y[5]), k512, fold256(y[6], k256, y[7])));
    for (; size >= 32; data += 32, size -= 32) z = fold256(z, k256, load256(data));
    const __m128i x = fold(_mm256_castsi256_si128(z), constants(kFold128), _mm256_extracti128_si256(z, 1));
    return finish(x, data, size);
}

namespace {

KORVALEN_TARGET_VPCLMUL inline __m512i constants512(const FoldConstants& k) {
    const auto lo = static_cast<long long>(k.low);
    const auto hi = static_cast<long long>(k.high);
    return _mm512_set_epi64(hi, lo, hi, lo, hi, lo, hi, lo);
}

KORVALEN_TARGET_VPCLMUL inline __m512i carry512(__m512i x, __m512i k) {
    return _mm512_xor_si512(_mm512_clmulepi64_epi128(x, k, 0x00), _mm512_clmulepi64_epi128(x, k, 0x11));
}

KORVALEN_TARGET_VPCLMUL inline __m512i fold512(__m512i x, __m512i k, __m512i next) {
    return _mm512_ternarylogic_epi64(_mm512_clmulepi64_epi128(x, k, 0x00), _mm512_clmulepi64_epi128(x, k, 0x11), next,
                                     0x96);
}

// The zero-masked form: the plain extract starts from an undefined register, which GCC 12 warns of.
KORVALEN_TARGET_VPCLMUL inline __m128i lane(__m512i z, int index) {
    switch (index) {
        case 0: return _mm512_maskz_extracti32x4_epi32(0xF, z, 0);
        case 1: return _mm512_maskz_extracti32x4_epi32(0xF, z, 1);
        case 2: return _mm512_maskz_extracti32x4_epi32(0xF, z, 2);
        default: return _mm512_maskz_extracti32x4_epi32(0xF, z, 3);
    }
}

KORVALEN_TARGET_VPCLMUL inline __m512i load512(const std::uint8_t* p) { return _mm512_loadu_si512(p); }

}  // namespace

KORVALEN_TARGET_VPCLMUL std::uint32_t updateVpclmul512(std::uint32_t reg, const std::uint8_t* data, std::size_t size) {
    if (size < 256) return updateClmul(reg, data, size);
    // Four 512-bit registers hold sixteen 128-bit lanes, 256 bytes per step.
    __m512i z0 = _mm512_xor_si512(load512(data), _mm512_zextsi128_si512(_mm_cvtsi32_si128(static_cast<int>(reg))));
    __m512i z1 = load512(data + 64);
    __m512i z2 = load512(data + 128);
    __m512i z3 = load512(data + 192);
    data += 256;
    size -= 256;
    const __m512i k2048 = constants512(kFold2048);
    // The hardware prefetcher alone leaves memory idle between the folds on buffers far larger
    // than the caches; asking for the lines 4 KiB ahead keeps about one DRAM latency's worth of
    // data in flight. A prefetch past the end of the buffer never faults.
    for (; size >= 256; data += 256, size -= 256) {
        _mm_prefetch(reinterpret_cast<const char*>(data + 4096), _MM_HINT_T0);
        _mm_prefetch(reinterpret_cast<const char*>(data + 4096 + 64), _MM_HINT_T0);
        _mm_prefetch(reinterpret_cast<const char*>(data + 4096 + 128), _MM_HINT_T0);
        _mm_prefetch(reinterpret_cast<const char*>(data + 4096 + 192), _MM_HINT_T0);
        z0 = fold512(z0, k2048, load512(data));
        z1 = fold512(z1, k2048, load512(data + 64));
        z2 = fold512(z2, k2048, load512(data + 128));
        z3 = fold512(z3, k2048, load512(data + 192));
    }
    // The four registers are carried to the last one side by side rather than one after another.
    const __m512i k512 = constants512(kFold512);
    __m512i z = _mm512_ternarylogic_epi64(carry512(z0, constants512(kFold1536)), carry512(z1, constants512(kFold1024)),
                                          fold512(z2, k512, z3), 0x96);
    for (; size >= 64; data += 64, size -= 64) z = fold512(z, k512, load512(data));

    const __m128i x =
        _mm_xor_si128(_mm_xor_si128(carry(lane(z, 0), constants(kFold384)), carry(lane(z, 1), constants(kFold256))),
                      fold(lane(z, 2), constants(kFold128), lane(z, 3)));
    return finish(x, data, size);
}

#undef KORVALEN_TARGET_CLMUL
#undef KORVALEN_TARGET_VPCLMUL
#undef KORVALEN_TARGET_VPCLMUL256

#else

// No folding on this processor family; the dispatcher never selects these.
std::uint32_t updateClmul(std::uint32_t reg, const std::uint8_t* data, std::size_t size) {
    return updateSlicing(reg, data, size);
}
std::uint32_t updateVpclmul512(std::uint32_t reg, const std::uint8_t* data, std::size_t size) {
    return updateSlicing(reg, data, size);
}

#endif

}  // namespace korvalen::crc32::detail
