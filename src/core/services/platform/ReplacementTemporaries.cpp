/*
 * Builds and reads back the names of the temporary files an atomic replacement writes beside its
 * target. temporaryName puts the writer's numbers and ".tmp" after temporaryPrefix, and
 * writerOfTemporary undoes this by matching the same prefix, returning the process id or 0.
 */
#include "platform/ReplacementTemporaries.h"

#include <cstdio>

namespace korvalen::platform {

std::string temporaryPrefix(const std::string& target) {
    // Appended rather than joined with "+": GCC 12 warns of an overlap inside the latter that is not there.
    std::string prefix = ".";
    // At most 160 bytes of the target are kept, so "db.ini" gives ".db.ini." and longer targets
    // are cut.
    prefix.append(target, 0, 160);
    prefix += '.';
    return prefix;
}

std::string temporaryName(const std::string& target, std::uint32_t processId, unsigned count,
                          std::uint64_t uniquifier) {
    char suffix[64];
    // With pid 42, count 3 and uniquifier 255 the suffix is "42-3-ff.tmp".
    std::snprintf(suffix, sizeof suffix, "%lu-%u-%llx.tmp", static_cast<unsigned long>(processId), count,
                  static_cast<unsigned long long>(uniquifier));
    return temporaryPrefix(target) + suffix;
}

std::uint32_t writerOfTemporary(std::string_view name, const std::string& target) {
    const std::string prefix = temporaryPrefix(target);
    constexpr std::string_view kSuffix = ".tmp";
    if (name.size() <= prefix.size() + kSuffix.size() || name.substr(0, prefix.size()) != prefix ||
        name.substr(name.size() - kSuffix.size()) != kSuffix) {
        return 0;
    }
    const std::string_view middle = name.substr(prefix.size(), name.size() - prefix.size() - kSuffix.size());
    // pid, counter, uniquifier in hexadecimal
    const auto isDigits = [](std::string_view part, const char* allowed) {
        return !part.empty() && part.size() <= 16 && part.find_first_not_of(allowed) == std::string_view::npos;
    };
    const auto first = middle.find('-');
    // With no first dash, second stays npos and the name is refused. A third dash fails the hex
    // check below.
    const auto second = first == std::string_view::npos ? first : middle.find('-', first + 1);
    if (second == std::string_view::npos) return 0;
    const auto pidText = middle.substr(0, first);
    // Nine digits at most keep the decimal sum below 2^32, so the loop cannot overflow.
    if (!isDigits(pidText, "0123456789") || pidText.size() > 9 ||
        !isDigits(middle.substr(first + 1, second - first - 1), "0123456789") ||
        !isDigits(middle.substr(second + 1), "0123456789abcdef")) {
        return 0;
    }
    std::uint32_t pid = 0;
    for (const char c : pidText) pid = pid * 10 + static_cast<std::uint32_t>(c - '0');
    return pid;
}

}  // namespace korvalen::platform
