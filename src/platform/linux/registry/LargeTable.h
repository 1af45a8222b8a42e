#pragma once

#include <sys/mman.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <vector>

// Memory for a hive's large tables and the file's bytes. A table of many megabytes is mapped on
// its own and asks for 2 MiB pages where the system grants them, so that filling it takes a
// handful of page faults instead of one for every 4 KiB; elements are left uninitialised until
// written, so a buffer about to be read into is not cleared first.
namespace korvalen::platform::hive {

template <typename T>
class LargeTableAllocator {
public:
    using value_type = T;

    LargeTableAllocator() = default;
    template <typename U>
    LargeTableAllocator(const LargeTableAllocator<U>&) {}

    T* allocate(std::size_t n) {
        if (n > kMaxBytes / sizeof(T)) throw std::bad_alloc();
        const std::size_t bytes = n * sizeof(T);
        if (bytes < kLargePage) return std::allocator<T>().allocate(n);
        const std::size_t length = roundUp(bytes);
        void* mapped = ::mmap(nullptr, length + kLargePage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (mapped == MAP_FAILED) throw std::bad_alloc();
        // Large pages need aligned ranges: the slack before and after the aligned part goes back.
        char* raw = static_cast<char*>(mapped);
        const std::size_t skip = (kLargePage - reinterpret_cast<std::uintptr_t>(raw) % kLargePage) % kLargePage;
        char* aligned = raw + skip;
        if (skip != 0) ::munmap(raw, skip);
        ::munmap(aligned + length, kLargePage - skip);
        ::madvise(aligned, length, MADV_HUGEPAGE);
        return reinterpret_cast<T*>(aligned);
    }

    void deallocate(T* p, std::size_t n) noexcept {
        const std::size_t bytes = n * sizeof(T);
        if (bytes < kLargePage) {
            std::allocator<T>().deallocate(p, n);
        } else {
            ::munmap(p, roundUp(bytes));
        }
    }

    // Default construction leaves the element as it is (uninitialised for plain data).
    template <typename U>
    void construct(U* p) noexcept {
        ::new (static_cast<void*>(p)) U;
    }
    template <typename U, typename... Args>
    void construct(U* p, Args&&... args) {
        ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
    }

    friend bool operator==(const LargeTableAllocator&, const LargeTableAllocator&) { return true; }

private:
    static constexpr std::size_t kLargePage = std::size_t{2} << 20;
    static constexpr std::size_t kMaxBytes = std::size_t{1} << 46;
    static std::size_t roundUp(std::size_t bytes) { return (bytes + kLargePage - 1) & ~(kLargePage - 1); }
};

template <typename T>
using LargeTable = std::vector<T, LargeTableAllocator<T>>;

// A hive file's bytes.
using HiveBytes = LargeTable<char>;

}  // namespace korvalen::platform::hive
