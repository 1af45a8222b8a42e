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
        const Key& key = hive.key(k);
        for (std::uint32_t sub : key.subkeys) {
            if (sub >= hive.keyCount() || hive.key(sub).parent != k) __builtin_trap();
            // Every key is found again by its own name.
            const auto found = hive.findSubkey(k, hive.key(sub).name);
            if (!found || *found != sub) __builtin_trap();
            (void)toAnsi(hive.key(sub).name);
        }
        for (const Value& value : key.values) {
            const Value* again = hive.findValue(k, value.name);
            if (again != &value) __builtin_trap();
            (void)toAnsi(value.name);
            (void)ansiStringData(value.data);
        }
    }
    return 0;
}
