// Feeds arbitrary bytes to the binary hive reader and reads every key, name and value it can reach
// from the root. The reader promises to stay inside the file and to finish; the walk here bounds
// only how many keys it visits, since a damaged hive may list a key among its own descendants.
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "platform/linux/registry/BinaryHive.h"
#include "platform/linux/registry/HiveText.h"

using namespace korvalen::platform::hive;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto opened = BinaryHive::fromBytes(std::string_view(reinterpret_cast<const char*>(data), size));
    if (opened.status != BinaryHive::OpenStatus::Opened) {
        if (opened.hive != nullptr) __builtin_trap();
        return 0;
    }
    const BinaryHive& hive = *opened.hive;
    std::vector<BinaryHive::Node> pending{hive.root()};
    std::unordered_set<BinaryHive::Node> visited;
    while (!pending.empty() && visited.size() < 2000) {
        const BinaryHive::Node node = pending.back();
        pending.pop_back();
        if (!visited.insert(node).second) continue;
        (void)hive.keyName(node);
        if (const auto values = hive.values(node)) {
            for (const auto ref : *values) {
                const auto type = hive.valueType(ref);
                const auto value = hive.value(ref);
                if (value && !type) __builtin_trap();
                // The data read is what the value says it holds.
                if (value && type && value->data.size() != type->second) __builtin_trap();
            }
        }
        const auto children = hive.children(node);
        if (children) {
            // No list lists more keys than the file has room for.
            if (children->size() > size / 8) __builtin_trap();
            pending.insert(pending.end(), children->begin(), children->end());
        }
        // A lookup by name finds a key the listing holds under that name.
        if (children && !children->empty()) {
            const auto name = hive.keyName(children->back());
            const auto found = name ? hive.child(node, *name) : std::nullopt;
            if (name && (!found || !*found)) __builtin_trap();
            if (found && *found && !equalsIgnoreCase(hive.keyName(**found).value_or(u"\n"), *name)) __builtin_trap();
        }
    }
    return 0;
}
