#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace korvalen::crc32 {

// Advances a reflected CRC-32 register (polynomial 0xEDB88320) over the bytes; no initial or final
// complement here: the caller keeps the register. Runs the fastest path this processor supports
// (or the one forced with setImplementation); every path gives the same register.
std::uint32_t update(std::uint32_t reg, const std::uint8_t* data, std::size_t size);

// The byte-at-a-time table loop, kept as the reference every faster path is checked against.
std::uint32_t updateBytewise(std::uint32_t reg, const std::uint8_t* data, std::size_t size);

// The ways of computing the register, slowest first.
enum class Impl {
    Bytewise,    // one table lookup per byte
    Slicing,     // sixteen bytes per step through sixteen tables; any processor
    Clmul,       // carry-less multiply folding on 128-bit registers (PCLMULQDQ, SSE4.1)
    Vpclmul256,  // the same on 256-bit registers (VPCLMULQDQ, AVX2)
    Vpclmul512,  // the same on 512-bit registers (VPCLMULQDQ, AVX-512 F/VL/BW)
};

const char* implementationName(Impl impl);
bool isSupported(Impl impl);
// The paths this processor and operating system can run, slowest first.
std::vector<Impl> availableImplementations();
Impl bestImplementation();

// Makes update() use the given path for the whole process (tests, benchmarks). Returns false and
// changes nothing when the path is not supported here.
bool setImplementation(Impl impl);
Impl currentImplementation();

// Runs one path directly, whatever update() uses. The path must be supported.
std::uint32_t updateWith(Impl impl, std::uint32_t reg, const std::uint8_t* data, std::size_t size);

}  // namespace korvalen::crc32
