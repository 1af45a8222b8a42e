/*
 * Holds the CRC-32 byte table and a process-wide dispatcher that routes update() to one
 * implementation. gUpdate starts at resolveAndUpdate; the first update() reads the chosen Impl
 * (lazily set to bestImplementation) and stores the matching function, so later calls go straight
 * to it. setImplementation writes both the chosen Impl and the function pointer, and isSupported
 * checks the detected CPU features. The atomics use relaxed ordering, and every path yields the
 * same register.
 */
#include "integrity/Crc32.h"

#include <atomic>

#include "integrity/CpuFeatures.h"
#include "integrity/Crc32Internal.h"

namespace korvalen::crc32 {
namespace detail {
namespace {

// Each entry is i pushed through eight reflected shift steps. For i = 128, seven shifts with a
// clear low bit reach 1, and the eighth step gives 0 ^ 0xEDB88320, matching the check below.
constexpr std::array<std::uint32_t, 256> makeTable() {
    std::array<std::uint32_t, 256> t{};
    for (std::uint32_t i = 0; i < 256; ++i) {
        std::uint32_t c = i;
        for (int k = 0; k < 8; ++k) c = (c & 1u) ? (c >> 1) ^ 0xEDB88320u : c >> 1;
        t[i] = c;
    }
    return t;
}

}  // namespace

constexpr std::array<std::uint32_t, 256> kByteTableValue = makeTable();
// A runtime copy of the compile-time table, which the table loops such as updateBytewise read
// from.
const std::array<std::uint32_t, 256> kByteTable = kByteTableValue;
static_assert(kByteTableValue[1] == 0x77073096u && kByteTableValue[128] == 0xEDB88320u &&
              kByteTableValue[255] == 0x2D02EF8Du);
static_assert(reflect32(kPolyNormal) == 0xEDB88320u);

}  // namespace detail

namespace {

using UpdateFn = std::uint32_t (*)(std::uint32_t, const std::uint8_t*, std::size_t);

// A value outside the enum falls back to the bytewise loop.
UpdateFn functionOf(Impl impl) {
    switch (impl) {
        case Impl::Bytewise: return &updateBytewise;
        case Impl::Slicing: return &detail::updateSlicing;
        case Impl::Clmul: return &detail::updateClmul;
        case Impl::Vpclmul256: return &detail::updateVpclmul256;
        case Impl::Vpclmul512: return &detail::updateVpclmul512;
    }
    return &updateBytewise;
}

// This is a function-local static, so bestImplementation, and with it CPU detection, runs on first
// use instead of during static initialization.
std::atomic<Impl>& chosenImpl() {
    static std::atomic<Impl> chosen{bestImplementation()};
    return chosen;
}

// The first call picks the best path and replaces itself, so later calls cost one indirect call.
std::uint32_t resolveAndUpdate(std::uint32_t reg, const std::uint8_t* data, std::size_t size);
// This is initialized with a function address, so it already points at the resolver before any
// dynamic initialization runs.
std::atomic<UpdateFn> gUpdate{&resolveAndUpdate};

std::uint32_t resolveAndUpdate(std::uint32_t reg, const std::uint8_t* data, std::size_t size) {
    // Threads that race through here all compute the same pointer from the same chosen Impl and
    // store it.
    const UpdateFn fn = functionOf(chosenImpl().load(std::memory_order_relaxed));
    gUpdate.store(fn, std::memory_order_relaxed);
    return fn(reg, data, size);
}

}  // namespace

std::uint32_t updateBytewise(std::uint32_t reg, const std::uint8_t* data, std::size_t size) {
    const std::uint32_t* table = detail::kByteTable.data();
    // The low byte of the register XORed with the data byte picks the entry, and the register's
    // remaining 24 bits shift down eight places.
    for (std::size_t i = 0; i < size; ++i) reg = (reg >> 8) ^ table[(reg ^ data[i]) & 0xFFu];
    return reg;
}

std::uint32_t update(std::uint32_t reg, const std::uint8_t* data, std::size_t size) {
    // There is no initial or final complement here; the caller supplies and keeps the register.
    return gUpdate.load(std::memory_order_relaxed)(reg, data, size);
}

const char* implementationName(Impl impl) {
    switch (impl) {
        case Impl::Bytewise: return "bytewise";
        case Impl::Slicing: return "slicing16";
        case Impl::Clmul: return "pclmul";
        case Impl::Vpclmul256: return "vpclmul256";
        case Impl::Vpclmul512: return "vpclmul512";
    }
    return "?";
}

bool isSupported(Impl impl) {
    switch (impl) {
        case Impl::Bytewise:
        // These two paths need no instruction-set extension, so they are always listed.
        case Impl::Slicing: return true;
        case Impl::Clmul: return cpu::features().pclmul;
        case Impl::Vpclmul256: return cpu::features().vpclmul256;
        case Impl::Vpclmul512: return cpu::features().vpclmul512;
    }
    return false;
}

std::vector<Impl> availableImplementations() {
    std::vector<Impl> out;
    for (Impl impl : {Impl::Bytewise, Impl::Slicing, Impl::Clmul, Impl::Vpclmul256, Impl::Vpclmul512}) {
        if (isSupported(impl)) out.push_back(impl);
    }
    return out;
}

// The list is slowest first and always contains Bytewise and Slicing, so back() never sees an
// empty vector and returns the fastest supported path.
Impl bestImplementation() { return availableImplementations().back(); }

bool setImplementation(Impl impl) {
    if (!isSupported(impl)) return false;
    // Storing the function pointer too replaces the resolver, or an earlier choice, for every
    // later update().
    chosenImpl().store(impl, std::memory_order_relaxed);
    gUpdate.store(functionOf(impl), std::memory_order_relaxed);
    return true;
}

Impl currentImplementation() { return chosenImpl().load(std::memory_order_relaxed); }

// This bypasses gUpdate and the chosen Impl and does not check support; the caller must pass a
// path isSupported accepts.
std::uint32_t updateWith(Impl impl, std::uint32_t reg, const std::uint8_t* data, std::size_t size) {
    return functionOf(impl)(reg, data, size);
}

}  // namespace korvalen::crc32
