// Loads any bytes as an integrity database and checks every lookup the key index answers against
// the line-by-line search it stands in for; then records a key as the scan does and checks that
// the loader and the lookup find what was written.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "integrity/IntegrityDatabase.h"
#include "platform/ProfileText.h"
#include "platform/ProfileWriterOverFiles.h"
#include "text/Text.h"

using namespace korvalen;

namespace {

void check(const IntegritySectionIndex& index, std::string_view text, std::string_view name, std::string_view key,
           platform::NameCase keyCase) {
    const auto expected = LiteralIntegrityValue(text, name, key, keyCase);
    const auto got = index.find(key);
    if (got.has_value() != expected.has_value()) __builtin_trap();
    if (got && text.substr(got->begin, got->end - got->begin) != *expected) __builtin_trap();
}

// Writes a record of `key` into a section as the scan does and loads the result: when every
// section of it is loaded (at most five), the lookup must give the value written. File names hold
// no line breaks, so such keys are left out.
void checkWrittenIsFound(std::string_view all, std::string_view section, std::string_view key,
                         platform::NameCase keyCase) {
    if (key.find_first_of("\r\n") != std::string_view::npos) return;
    constexpr std::string_view kValue = "=7=7=7=7";  // scrambled checksums may hold "="
    const std::string written = platform::ApplyProfileWrite(all, section, key, std::string(kValue) + "*E", keyCase);
    const auto sections = SplitIntegritySections(written);
    if (!sections.endsAtText) return;
    const std::string wanted = text::toUpper(section);
    for (const std::string_view text : sections.texts) {
        const std::string name = IntegritySectionNameOf(text);
        if (text::toUpper(platform::profile::trimWhite(name)) != wanted) continue;
        const auto got = IntegritySectionIndex(name, text, keyCase).find(key);
        if (!got || text.substr(got->begin, got->end - got->begin) != kValue) __builtin_trap();
        return;
    }
    __builtin_trap();  // the section written is not one the loader finds
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    // The first byte tells how many of the last bytes form an extra key to look up.
    const std::size_t keyLength = std::min<std::size_t>(data[0] % 24, size - 1);
    const std::string_view all(reinterpret_cast<const char*>(data + 1), size - 1 - keyLength);
    const std::string_view extraKey(reinterpret_cast<const char*>(data + size - keyLength), keyLength);

    // The first byte's top bit also picks how keys compare.
    const auto keyCase = (data[0] & 0x80) != 0 ? platform::NameCase::Significant : platform::NameCase::Ignored;
    // Bits 5 and 6 of the first byte pick the section a record is written into, as the scan names it.
    constexpr std::string_view kFamilies[] = {"DLL", "DRV", "SYS"};
    checkWrittenIsFound(all, kFamilies[(data[0] >> 5) % 3], extraKey, keyCase);
    for (const std::string_view section : SplitIntegritySections(all).texts) {
        const std::string name = IntegritySectionNameOf(section);
        const IntegritySectionIndex index(name, section, keyCase);
        check(index, section, name, extraKey, keyCase);
        // Every line's key, its leading text up to its first "=", a prefix of that, and the same
        // in upper case, as keys.
        int lines = 0;
        for (std::size_t p = section.find("\r\n"); p != std::string_view::npos && lines < 64;
             p = section.find("\r\n", p + 2), ++lines) {
            const std::size_t start = p + 2;
            const std::size_t lineEnd = std::min(section.find("\r\n", start), section.size());
            if (const auto key = platform::profile::lineKey(section.substr(start, lineEnd - start))) {
                check(index, section, name, *key, keyCase);
            }
            const std::size_t end = std::min(section.find_first_of("=\r\n", start), section.size());
            const std::string_view line = section.substr(start, end - start);
            check(index, section, name, line, keyCase);
            if (!line.empty()) check(index, section, name, line.substr(0, line.size() - 1), keyCase);
            std::string upper(line);
            for (char& c : upper) c = (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c;
            check(index, section, name, upper, keyCase);
        }
    }
    return 0;
}
