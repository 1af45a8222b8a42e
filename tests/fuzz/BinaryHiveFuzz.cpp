// Feeds arbitrary bytes to the binary hive registry as an installation's SOFTWARE hive (through a
// memory-backed file), then walks every key it can reach the way the registry watcher and a
// listing of subkeys do.
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/linux/registry/BinaryHiveRegistry.h"

using namespace korvalen::platform;

namespace {

// A damaged hive may list a key among its own descendants: the walk is bounded.
constexpr int kMaxDepth = 6;
// The keys count is shared by reference across the recursion, so this cap covers the whole walk,
// while kMaxDepth caps how deep it goes.
constexpr int kMaxKeys = 500;

void walk(Registry& registry, HKEY key, int depth, int& keys) {
    for (std::uint32_t i = 0;; ++i) {
        char name[16384];
        std::uint32_t nameLength = sizeof name;
        std::uint32_t type = 0;
        // Starts with 64 bytes; on ERROR_MORE_DATA the buffer grows to the reported length,
        // nameLength is reset and the same index is asked once more.
        std::vector<std::uint8_t> data(64);
        auto dataLength = static_cast<std::uint32_t>(data.size());
        long rc = registry.RegEnumValueA(key, i, name, &nameLength, &type, data.data(), &dataLength);
        if (rc == ERROR_MORE_DATA) {
            // A reported name length beyond the buffer would mean the registry claims more than it
            // could write.
            if (nameLength > sizeof name) __builtin_trap();
            data.resize(dataLength);
            nameLength = sizeof name;
            rc = registry.RegEnumValueA(key, i, name, &nameLength, &type, data.data(), &dataLength);
        }
        // Any failure, including the end of the list, ends the value loop.
        if (rc != ERROR_SUCCESS) break;
        // After success the reported data length must fit the buffer passed in.
        if (dataLength > data.size()) __builtin_trap();
        std::uint32_t size = 0;
        (void)registry.RegQueryValueExA(key, std::string(name, nameLength), &type, nullptr, &size);
    }
    for (std::uint32_t i = 0; depth < kMaxDepth && keys < kMaxKeys; ++i) {
        char name[256];
        if (registry.RegEnumKeyA(key, i, name, sizeof name) != ERROR_SUCCESS) break;
        HKEY child = 0;
        // A subkey that cannot be opened is skipped, and the enumeration goes on.
        if (registry.RegOpenKeyExA(key, name, 0, KEY_READ, &child) != ERROR_SUCCESS) continue;
        ++keys;
        walk(registry, child, depth + 1, keys);
        // Each child opened here is closed here, so openHandleCount must be 0 once the walk ends.
        if (registry.RegCloseKey(child) != ERROR_SUCCESS) __builtin_trap();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // The memory file gives the bytes a path under /proc/self/fd that the registry can open as a
    // file.
    const int fd = ::memfd_create("fuzz-hive", MFD_CLOEXEC);
    if (fd < 0) return 0;
    // write may write only part of the bytes, so it is repeated until all are written; an error or
    // a zero write gives up.
    for (std::size_t done = 0; done < size;) {
        const ssize_t n = ::write(fd, data + done, size - done);
        if (n <= 0) {
            ::close(fd);
            return 0;
        }
        done += static_cast<std::size_t>(n);
    }
    {
        // The inner braces end the registry's life before the descriptor is closed.
        hive::BinaryHiveRegistry registry("/proc/self/fd/" + std::to_string(fd), {}, [](const std::string&) {});
        HKEY software = 0;
        const long rc = registry.RegOpenKeyExA(HKEY_LOCAL_MACHINE, "Software", 0, KEY_READ, &software);
        if (rc == ERROR_SUCCESS) {
            int keys = 0;
            walk(registry, software, 0, keys);
            registry.RegCloseKey(software);
        } else if (rc != ERROR_FILE_NOT_FOUND && rc != ERROR_REGISTRY_CORRUPT) {
            __builtin_trap();
        }
        if (registry.openHandleCount() != 0) __builtin_trap();
    }
    ::close(fd);
    return 0;
}
