// Writes to a profile text in one pass must give exactly what the same writes give one at a time.
// Input: a first byte (the number of writes in its low bits, how keys compare in its top bit),
// then NUL-separated fields: the text, then section, key and value of each write.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ProfileWriterBatching.h"
#include "platform/ProfileWriterOverFiles.h"

using namespace korvalen;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const auto keyCase = (data[0] & 0x80) != 0 ? platform::NameCase::Significant : platform::NameCase::Ignored;
    const std::size_t writeCount = 1 + data[0] % 16;
    std::string_view rest(reinterpret_cast<const char*>(data + 1), size - 1);
    auto field = [&rest] {
        const std::size_t end = rest.find('\0');
        const std::string_view f = rest.substr(0, end);
        rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
        return std::string(f);
    };
    const std::string text = field();
    std::vector<platform::ProfileWrite> writes;
    while (writes.size() < writeCount && !rest.empty()) {
        platform::ProfileWrite w;
        w.section = field();
        w.key = field();
        w.value = field();
        writes.push_back(std::move(w));
    }
    std::string oneByOne = text;
    for (const auto& w : writes) oneByOne = platform::ApplyProfileWrite(oneByOne, w.section, w.key, w.value, keyCase);
    if (platform::ApplyProfileWrites(text, writes, keyCase) != oneByOne) __builtin_trap();
    return 0;
}
