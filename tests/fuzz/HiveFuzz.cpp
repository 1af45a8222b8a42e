// Feeds arbitrary bytes to the hive parser, then walks what it built the way the registry does.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/linux/registry/HiveParser.h"

using namespace korvalen::platform::hive;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const Hive hive = parseHive(std::string_view(reinterpret_cast<const char*>(data), size));
    if (!hive.headerValid() && hive.keyCount() != 1) __builtin_trap();
    for (std::uint32_t k = 0; k < hive.keyCount(); ++k) {
        for (std::uint32_t sub : hive.subkeys(k)) {
            if (sub >= hive.keyCount() || hive.parent(sub) != k) __builtin_trap();
            // Every key is found again by its own name.
            const auto found = hive.findSubkey(k, hive.keyName(sub));
            if (!found || *found != sub) __builtin_trap();
            (void)toAnsi(hive.keyName(sub));
        }
        (void)hive.className(k);
        (void)hive.modified(k);
        for (std::size_t position = 0; position < hive.valueCount(k); ++position) {
            const Value value = hive.value(k, position);
            const auto again = hive.findValue(k, value.name);
            if (!again || *again != position) __builtin_trap();
            // Decoding is done afresh on every call and must give the same bytes.
            const Value twice = hive.value(k, position);
            if (twice.data != value.data || twice.type != value.type || hive.valueName(k, position) != value.name) {
                __builtin_trap();
            }
            (void)toAnsi(value.name);
            (void)ansiStringData(value.data);
        }
    }
    return 0;
}
