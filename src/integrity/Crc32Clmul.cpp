// CRC-32 by folding with carry-less multiplication: the buffer is split into 128-bit lanes, each
// lane's running remainder is carried forward over the data between it and its next block by
// multiplying with x^n mod P, and the lanes are folded into one remainder at the end. The last
// 16-byte remainder and the bytes that do not fill a lane go through the table path, which turns
// the remainder into the CRC register.
//
// The functions carry their own target attributes, so the rest of the program is built for the
// baseline processor; the dispatcher only calls them where CPUID says they run.

#include "integrity/Crc32.h"
#include "integrity/Crc32Internal.h"

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
#define KORVALEN_CRC_X86 1
#endif

namespace korvalen::crc32::detail {

#ifdef KORVALEN_CRC_X86

#define KORVALEN_TARGET_CLMUL __attribute__((target("sse4.1,pclmul")))
#define KORVALEN_TARGET_VPCLMUL \
    __attribute__((target("sse4.1,pclmul,avx2,avx512f,avx512vl,avx512bw,vpclmulqdq")))

namespace {

constexpr FoldConstants kFold128 = foldConstants(128);
constexpr FoldConstants kFold256 = foldConstants(256);
constexpr FoldConstants kFold384 = foldConstants(384);
constexpr FoldConstants kFold512 = foldConstants(512);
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

KORVALEN_TARGET_VPCLMUL inline __m512i constants512(const FoldConstants& k) {
    return _mm512_broadcast_i32x4(constants(k));
}

KORVALEN_TARGET_VPCLMUL inline __m512i fold512(__m512i x, __m512i k, __m512i next) {
    return _mm512_ternarylogic_epi64(_mm512_clmulepi64_epi128(x, k, 0x00), _mm512_clmulepi64_epi128(x, k, 0x11),
                                     next, 0x96);
}

KORVALEN_TARGET_VPCLMUL inline __m512i load512(const std::uint8_t* p) { return _mm512_loadu_si512(p); }

}  // namespace

KORVALEN_TARGET_VPCLMUL std::uint32_t updateVpclmul(std::uint32_t reg, const std::uint8_t* data, std::size_t size) {
    if (size < 256) return updateClmul(reg, data, size);
    // Four 512-bit registers hold sixteen 128-bit lanes, 256 bytes per step.
    __m512i z0 = _mm512_xor_si512(load512(data), _mm512_zextsi128_si512(_mm_cvtsi32_si128(static_cast<int>(reg))));
    __m512i z1 = load512(data + 64);
    __m512i z2 = load512(data + 128);
    __m512i z3 = load512(data + 192);
    data += 256;
    size -= 256;
    const __m512i k2048 = constants512(kFold2048);
    for (; size >= 256; data += 256, size -= 256) {
        z0 = fold512(z0, k2048, load512(data));
        z1 = fold512(z1, k2048, load512(data + 64));
        z2 = fold512(z2, k2048, load512(data + 128));
        z3 = fold512(z3, k2048, load512(data + 192));
    }
    const __m512i k512 = constants512(kFold512);
    __m512i z = fold512(fold512(fold512(z0, k512, z1), k512, z2), k512, z3);
    for (; size >= 64; data += 64, size -= 64) z = fold512(z, k512, load512(data));

    const __m128i x = _mm_xor_si128(
        _mm_xor_si128(carry(_mm512_extracti32x4_epi32(z, 0), constants(kFold384)),
                      carry(_mm512_extracti32x4_epi32(z, 1), constants(kFold256))),
        fold(_mm512_extracti32x4_epi32(z, 2), constants(kFold128), _mm512_extracti32x4_epi32(z, 3)));
    return finish(x, data, size);
}

#undef KORVALEN_TARGET_CLMUL
#undef KORVALEN_TARGET_VPCLMUL

#else

// No folding on this processor family; the dispatcher never selects these.
std::uint32_t updateClmul(std::uint32_t reg, const std::uint8_t* data, std::size_t size) {
    return updateSlicing(reg, data, size);
}
std::uint32_t updateVpclmul(std::uint32_t reg, const std::uint8_t* data, std::size_t size) {
    return updateSlicing(reg, data, size);
}

#endif

}  // namespace korvalen::crc32::detail
