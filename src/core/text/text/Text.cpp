/*
 * Implements the letter-case helpers over the kUpper table from the header, so each comparison
 * works byte by byte with Windows-1252 case rules.
 */
#include "text/Text.h"

namespace korvalen::text {

std::string toUpper(std::string_view s) {
    std::string out(s);
    for (char& c : out) c = toUpper(c);
    return out;
}

bool equalsIgnoreCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (toUpper(a[i]) != toUpper(b[i])) return false;
    }
    return true;
}

// Compares as unsigned bytes, so letters above 0x7F sort after ASCII, and a string that is a
// prefix of the other sorts first. For 'abc' and 'ABD' the skip stops at 0, and then C against D
// gives -1.
int compareIgnoreCase(std::string_view a, std::string_view b) {
    const std::size_t n = a.size() < b.size() ? a.size() : b.size();
    // Names of one folder tend to share their start; bytes that are equal need no upper case.
    std::size_t i = 0;
    while (i < n && a[i] == b[i]) ++i;
    for (; i < n; ++i) {
        const auto x = static_cast<unsigned char>(toUpper(a[i]));
        const auto y = static_cast<unsigned char>(toUpper(b[i]));
        if (x != y) return x < y ? -1 : 1;
    }
    if (a.size() == b.size()) return 0;
    return a.size() < b.size() ? -1 : 1;
}

std::size_t findIgnoreCase(std::string_view haystack, std::string_view needle, std::size_t from) {
    // An empty needle matches at from if from is within the string. A non-empty needle with from
    // past the end finds nothing, as the loop never runs.
    if (needle.empty()) return from <= haystack.size() ? from : std::string_view::npos;
    if (needle.size() > haystack.size()) return std::string_view::npos;
    const char first = toUpper(needle[0]);
    for (std::size_t i = from; i + needle.size() <= haystack.size(); ++i) {
        if (toUpper(haystack[i]) != first) continue;
        if (equalsIgnoreCase(haystack.substr(i, needle.size()), needle)) return i;
    }
    return std::string_view::npos;
}

std::string trimBlanks(std::string_view s) {
    const auto begin = s.find_first_not_of(' ');
    if (begin == std::string_view::npos) return {};
    const auto end = s.find_last_not_of(' ');
    return std::string(s.substr(begin, end - begin + 1));
}

std::string_view right(std::string_view s, std::size_t n) { return n >= s.size() ? s : s.substr(s.size() - n); }

}  // namespace korvalen::text
