// Throughput of the CRC-32 engine beside zlib, ISA-L and a plain read of the same buffer, measured
// in one run, interleaved round by round so that a noisy neighbour hurts every contender alike.
// Prints the median of each contender in GB/s and the median of the engine's per-round ratios.
//
//   crc_bench [rounds [offset]]   (default 21 rounds; buffers start `offset` bytes past a 64-byte
//                                  boundary, default 0)

#include <isa-l/crc.h>
#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "integrity/Crc32.h"

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
#define BENCH_X86 1
#endif

namespace {

using korvalen::crc32::Impl;

volatile std::uint64_t gSink = 0;

// The read floor: every byte loaded and summed, as wide as the machine allows, with enough
// independent accumulators that the loads and not the adds set the pace.
std::uint64_t sumPortable(const std::uint8_t* p, std::size_t n) {
    std::uint64_t acc[8] = {};
    std::size_t i = 0;
    for (; i + 64 <= n; i += 64) {
        for (int k = 0; k < 8; ++k) {
            std::uint64_t w;
            std::memcpy(&w, p + i + 8 * k, 8);
            acc[k] += w;
        }
    }
    std::uint64_t s = 0;
    for (const auto a : acc) s += a;
    for (; i < n; ++i) s += p[i];
    return s;
}

#ifdef BENCH_X86
__attribute__((target("avx512f"))) std::uint64_t sumAvx512(const std::uint8_t* p, std::size_t n) {
    __m512i a0 = _mm512_setzero_si512(), a1 = a0, a2 = a0, a3 = a0;
    std::size_t i = 0;
    for (; i + 256 <= n; i += 256) {
        a0 = _mm512_add_epi64(a0, _mm512_loadu_si512(p + i));
        a1 = _mm512_add_epi64(a1, _mm512_loadu_si512(p + i + 64));
        a2 = _mm512_add_epi64(a2, _mm512_loadu_si512(p + i + 128));
        a3 = _mm512_add_epi64(a3, _mm512_loadu_si512(p + i + 192));
    }
    const __m512i a = _mm512_add_epi64(_mm512_add_epi64(a0, a1), _mm512_add_epi64(a2, a3));
    alignas(64) std::uint64_t lanes[8];
    _mm512_store_si512(lanes, a);
    std::uint64_t s = 0;
    for (const auto l : lanes) s += l;
    return s + sumPortable(p + i, n - i);
}
#endif

std::uint64_t readSum(const std::uint8_t* p, std::size_t n) {
#ifdef BENCH_X86
    if (__builtin_cpu_supports("avx512f")) return sumAvx512(p, n);
#endif
    return sumPortable(p, n);
}

struct Contender {
    std::string name;
    std::function<std::uint64_t(const std::uint8_t*, std::size_t)> run;
};

// Time on this thread's CPU clock: on a shared machine, the moments another process holds the
// core do not count against whichever contender happened to be running.
double threadSeconds() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

double secondsOf(const Contender& c, const std::uint8_t* p, std::size_t n, std::size_t iterations) {
    const double start = threadSeconds();
    std::uint64_t s = 0;
    for (std::size_t i = 0; i < iterations; ++i) s += c.run(p, n);
    const double stop = threadSeconds();
    gSink = gSink + s;
    return stop - start;
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    const std::size_t m = v.size() / 2;
    return v.size() % 2 ? v[m] : (v[m - 1] + v[m]) / 2;
}

std::string sizeName(std::size_t n) {
    if (n >= (1u << 20)) return std::to_string(n >> 20) + " MiB";
    return std::to_string(n >> 10) + " KiB";
}

}  // namespace

int main(int argc, char** argv) {
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 21;
    const std::size_t sizes[] = {4u << 10, 64u << 10, 1u << 20, 64u << 20};
    const std::size_t offset = argc > 2 ? static_cast<std::size_t>(std::atoi(argv[2])) % 64 : 0;
    const std::size_t largest = sizes[3] + 64;

    struct Free {
        void operator()(std::uint8_t* p) const { std::free(p); }
    };
    std::unique_ptr<std::uint8_t, Free> buffer(static_cast<std::uint8_t*>(std::aligned_alloc(64, largest)));
    std::mt19937_64 rng(42);
    for (std::size_t i = 0; i < largest; i += 8) {
        const std::uint64_t w = rng();
        std::memcpy(buffer.get() + i, &w, 8);
    }
    const std::uint8_t* data = buffer.get() + offset;

    std::vector<Contender> contenders;
    contenders.push_back({"engine", [](const std::uint8_t* p, std::size_t n) {
                              return std::uint64_t{~korvalen::crc32::update(0xFFFFFFFFu, p, n)};
                          }});
    const auto impls = korvalen::crc32::availableImplementations();
    for (const Impl impl : impls) {
        contenders.push_back({korvalen::crc32::implementationName(impl), [impl](const std::uint8_t* p, std::size_t n) {
                                  return std::uint64_t{~korvalen::crc32::updateWith(impl, 0xFFFFFFFFu, p, n)};
                              }});
    }
    contenders.push_back(
        {"ISA-L", [](const std::uint8_t* p, std::size_t n) { return std::uint64_t{crc32_gzip_refl(0, p, n)}; }});
    contenders.push_back(
        {"zlib", [](const std::uint8_t* p, std::size_t n) { return std::uint64_t{crc32_z(0, p, n)}; }});
    contenders.push_back({"read", [](const std::uint8_t* p, std::size_t n) { return readSum(p, n); }});
    const std::size_t nCrc = contenders.size() - 1;

    std::printf("engine path: %s; %d rounds; buffer offset %zu; median GB/s of thread CPU time (1 GB = 1e9 bytes)\n",
                korvalen::crc32::implementationName(korvalen::crc32::currentImplementation()), rounds, offset);

    // Every CRC contender must agree before its speed means anything.
    for (const std::size_t n : sizes) {
        const std::uint64_t expected = contenders[0].run(data, n);
        for (std::size_t c = 1; c < nCrc; ++c) {
            if (contenders[c].run(data, n) != expected) {
                std::fprintf(stderr, "%s disagrees at %zu bytes\n", contenders[c].name.c_str(), n);
                return 1;
            }
        }
    }

    std::printf("%-8s", "size");
    for (const auto& c : contenders) std::printf(" %10s", c.name.c_str());
    std::printf(" %10s %10s %10s\n", "eng/ISA-L", "eng/zlib", "eng/read");

    for (const std::size_t n : sizes) {
        // About 10 ms per sample for each contender, whatever its speed.
        std::vector<std::size_t> iterations(contenders.size());
        for (std::size_t c = 0; c < contenders.size(); ++c) {
            const double once = std::max(secondsOf(contenders[c], data, n, 1), 1e-7);
            iterations[c] = std::max<std::size_t>(1, static_cast<std::size_t>(0.01 / once));
        }
        std::vector<std::vector<double>> rates(contenders.size());
        for (int r = 0; r < rounds; ++r) {
            // Rotate the order so no contender always runs right after the same neighbour.
            for (std::size_t k = 0; k < contenders.size(); ++k) {
                const std::size_t c = (k + static_cast<std::size_t>(r)) % contenders.size();
                const double s = secondsOf(contenders[c], data, n, iterations[c]);
                rates[c].push_back(static_cast<double>(n) * static_cast<double>(iterations[c]) / s / 1e9);
            }
        }
        std::vector<double> med;
        for (const auto& r : rates) med.push_back(median(r));
        // Ratios are taken round by round, between samples measured moments apart, then the median.
        const auto ratio = [&](std::size_t other) {
            std::vector<double> q;
            for (int r = 0; r < rounds; ++r) q.push_back(rates[0][r] / rates[other][r]);
            return median(q);
        };
        std::printf("%-8s", sizeName(n).c_str());
        for (const double m : med) std::printf(" %10.2f", m);
        std::printf(" %10.2f %10.2f %10.2f\n", ratio(nCrc - 2), ratio(nCrc - 1), ratio(nCrc));
        std::fflush(stdout);
    }
    return 0;
}
