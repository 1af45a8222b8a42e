#include "integrity/CpuFeatures.h"

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <cpuid.h>
#define KORVALEN_X86_CPUID 1
#endif

namespace korvalen::cpu {
namespace {

#ifdef KORVALEN_X86_CPUID

// XGETBV is only valid once CPUID reported OSXSAVE, so the caller checks that first.
unsigned long long readXcr0() {
    unsigned int lo = 0;
    unsigned int hi = 0;
    __asm__ volatile("xgetbv" : "=a"(lo), "=d"(hi) : "c"(0));
    return (static_cast<unsigned long long>(hi) << 32) | lo;
}

Features detect() {
    Features f;
    unsigned int eax = 0;
    unsigned int ebx = 0;
    unsigned int ecx = 0;
    unsigned int edx = 0;
    if (!__get_cpuid(1, &eax, &ebx, &ecx, &edx)) return f;
    const bool sse41 = (ecx & (1u << 19)) != 0;
    const bool pclmul = (ecx & (1u << 1)) != 0;
    const bool osxsave = (ecx & (1u << 27)) != 0;
    const bool avx = (ecx & (1u << 28)) != 0;
    f.pclmul = sse41 && pclmul;
    if (!osxsave) return f;

    // The OS must save the SSE and AVX state (and for AVX-512 also the opmask, the upper halves of
    // zmm0-15 and zmm16-31), or the wide registers would be corrupted on a context switch.
    const unsigned long long xcr0 = readXcr0();
    const unsigned long long avxState = 0x2 | 0x4;
    const unsigned long long avx512State = avxState | 0x20 | 0x40 | 0x80;
    if (!avx || (xcr0 & avxState) != avxState) return f;

    if (!__get_cpuid_count(7, 0, &eax, &ebx, &ecx, &edx)) return f;
    const bool avx2 = (ebx & (1u << 5)) != 0;
    const bool avx512f = (ebx & (1u << 16)) != 0;
    const bool avx512bw = (ebx & (1u << 30)) != 0;
    const bool avx512vl = (ebx & (1u << 31)) != 0;
    const bool vpclmul = (ecx & (1u << 10)) != 0;
    f.vpclmul256 = f.pclmul && avx2 && vpclmul;
    f.vpclmul512 = f.vpclmul256 && (xcr0 & avx512State) == avx512State && avx512f && avx512bw && avx512vl;
    return f;
}

#else

Features detect() { return {}; }

#endif

}  // namespace

const Features& features() {
    static const Features detected = detect();
    return detected;
}

}  // namespace korvalen::cpu
