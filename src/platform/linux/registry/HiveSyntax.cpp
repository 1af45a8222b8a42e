/*
 * Lexes the hive text format: hex digits and numbers, quoted strings unescaped into UTF-16, a fast
 * scan for a string's end, line splitting, and comma-separated hex byte lists that continue over
 * backslash-ended lines. findTerminator() finds a string's end by pairing backslashes, passing
 * plain ASCII eight bytes at a time through skipPlainBytes(). It also reports whether any
 * backslash or non-ASCII byte came before that end. readHexList() pulls continuation lines from
 * the same LineCursor its caller reads, so the caller resumes after them.
 */
#include "platform/linux/registry/HiveSyntax.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "text/Utf8.h"

namespace korvalen::platform::hive::syntax {
namespace {

constexpr char16_t kReplacement = 0xFFFD;

// -1 marks every byte that is not a hex digit; hexDigit() indexes the table as unsigned char, so
// bytes from 0x80 up stay in range.
constexpr std::array<signed char, 256> kHexDigits = [] {
    std::array<signed char, 256> table{};
    for (auto& d : table) d = -1;
    for (int c = '0'; c <= '9'; ++c) table[static_cast<std::size_t>(c)] = static_cast<signed char>(c - '0');
    for (int c = 'a'; c <= 'f'; ++c) table[static_cast<std::size_t>(c)] = static_cast<signed char>(c - 'a' + 10);
    for (int c = 'A'; c <= 'F'; ++c) table[static_cast<std::size_t>(c)] = static_cast<signed char>(c - 'A' + 10);
    return table;
}();

void appendCodePoint(std::u16string& out, char32_t cp) {
    // Above U+FFFF a surrogate pair is built. For example, U+1F600 minus 0x10000 is 0xF600, giving
    // 0xD800+0x3D = 0xD83D and 0xDC00+0x200 = 0xDE00.
    if (cp > 0xFFFF) {
        cp -= 0x10000;
        out += static_cast<char16_t>(0xD800 + (cp >> 10));
        out += static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
    } else {
        out += static_cast<char16_t>(cp);
    }
}

// One UTF-8 character at s[i]; a malformed sequence becomes U+FFFD.
char32_t nextCharacter(std::string_view s, std::size_t& i) { return text::decodeUtf8(s, i).value_or(kReplacement); }

}  // namespace

int hexDigit(char c) { return kHexDigits[static_cast<unsigned char>(c)]; }

std::optional<std::uint32_t> parseHexNumber(std::string_view s, std::size_t& i) {
    std::uint32_t n = 0;
    std::size_t digits = 0;
    while (i < s.size() && hexDigit(s[i]) >= 0) {
        // Nine or more digits cannot fit 32 bits and fail, with i left inside them. "1A" gives 26
        // and moves i past both digits.
        if (++digits > 8) return std::nullopt;
        n = n * 16 + static_cast<std::uint32_t>(hexDigit(s[i]));
        ++i;
    }
    if (digits == 0) return std::nullopt;
    return n;
}

// Appends to out without clearing it. Returns the index after the terminator, or npos when the
// text ends first or ends on a backslash.
std::size_t unescape(std::string_view s, std::size_t i, char terminator, std::u16string& out) {
    while (i < s.size()) {
        // Most text is plain ASCII without escapes: such a run is widened in one go.
        std::size_t plain = i;
        while (plain < s.size()) {
            const auto b = static_cast<unsigned char>(s[plain]);
            if (b == static_cast<unsigned char>(terminator) || b == '\\' || b >= 0x80) break;
            ++plain;
        }
        if (plain > i) {
            const std::size_t old = out.size();
            out.resize(old + (plain - i));
            for (std::size_t k = i; k < plain; ++k) out[old + (k - i)] = static_cast<char16_t>(s[k]);
            i = plain;
            // Text that ends after a plain run has no terminator, so the result is npos.
            if (i == s.size()) break;
        }
        const char c = s[i];
        if (c == terminator) return i + 1;
        if (c != '\\') {
            appendCodePoint(out, nextCharacter(s, i));
            continue;
        }
        if (++i == s.size()) return std::string_view::npos;
        const char e = s[i];
        switch (e) {
            case 'a':
                out += u'\a';
                ++i;
                break;
            case 'b':
                out += u'\b';
                ++i;
                break;
            case 'e':
                out += char16_t{27};
                ++i;
                break;
            case 'f':
                out += u'\f';
                ++i;
                break;
            case 'n':
                out += u'\n';
                ++i;
                break;
            case 'r':
                out += u'\r';
                ++i;
                break;
            case 't':
                out += u'\t';
                ++i;
                break;
            case 'v':
                out += u'\v';
                ++i;
                break;
            // \x takes up to four hex digits as one UTF-16 unit, so \x41 is 'A'. With no digits,
            // the x itself is kept.
            case 'x': {
                ++i;
                unsigned unit = 0;
                int digits = 0;
                while (digits < 4 && i < s.size() && hexDigit(s[i]) >= 0) {
                    unit = unit * 16 + static_cast<unsigned>(hexDigit(s[i]));
                    ++i;
                    ++digits;
                }
                out += digits == 0 ? u'x' : static_cast<char16_t>(unit);
                break;
            }
            default:
                // Octal starts at the digit already at i and takes up to three digits: \101 is 65
                // ('A').
                if (e >= '0' && e <= '7') {
                    unsigned unit = 0;
                    for (int digits = 0; digits < 3 && i < s.size() && s[i] >= '0' && s[i] <= '7'; ++digits, ++i) {
                        unit = unit * 8 + static_cast<unsigned>(s[i] - '0');
                    }
                    out += static_cast<char16_t>(unit);
                } else {
                    // Any other escaped character stands for itself, so a backslash or quote after
                    // a backslash gives that character.
                    appendCodePoint(out, nextCharacter(s, i));
                }
                break;
        }
    }
    return std::string_view::npos;
}

// An escape takes the backslash and at least the byte after it, and never more than digits or the
// continuation bytes of a UTF-8 sequence: no escape can swallow a terminator, so the end is found
// by pairing backslashes alone.
std::size_t skipPlainBytes(std::string_view s, std::size_t i, char stop) {
    constexpr std::uint64_t kOnes = 0x0101010101010101ull;
    constexpr std::uint64_t kHighs = 0x8080808080808080ull;
    // XOR with the byte repeated eight times zeroes matching bytes, and hasZeroByte spots any zero
    // in the word. A hit only ends the word loop; the byte loop below finds the exact position.
    auto hasZeroByte = [](std::uint64_t v) { return ((v - kOnes) & ~v & kHighs) != 0; };
    const std::uint64_t stops = kOnes * static_cast<unsigned char>(stop);
    const std::uint64_t backslashes = kOnes * static_cast<unsigned char>('\\');
    const char* p = s.data();
    const std::size_t n = s.size();
    // i must not exceed s.size(), or n - i wraps around.
    while (n - i >= 8) {
        std::uint64_t word = 0;
        std::memcpy(&word, p + i, 8);
        if ((word & kHighs) != 0 || hasZeroByte(word ^ stops) || hasZeroByte(word ^ backslashes)) break;
        i += 8;
    }
    for (; i < n; ++i) {
        const auto b = static_cast<unsigned char>(p[i]);
        if (b == static_cast<unsigned char>(stop) || b == '\\' || b >= 0x80) return i;
    }
    return n;
}

// plain stays true only if no backslash or non-ASCII byte precedes the terminator. A backslash
// always skips the next byte, so an escaped quote is passed over. Running out of text, or ending
// on a lone backslash, gives npos.
std::size_t findTerminator(std::string_view s, std::size_t i, char terminator, bool& plain) {
    plain = true;
    while (true) {
        i = skipPlainBytes(s, i, terminator);
        if (i == s.size()) return std::string_view::npos;
        const char b = s[i];
        if (b == terminator) return i;
        plain = false;
        if (b == '\\') {
            if (i + 1 == s.size()) return std::string_view::npos;
            i += 2;
        } else {
            ++i;
        }
    }
}

// Splits at '\n' and drops one '\r' before it, so "a\r\nb" yields "a" then "b". A text ending in a
// newline yields no extra empty line, and count rises once per line returned.
bool LineCursor::next(std::string_view& line) {
    if (pos >= text.size()) return false;
    const char* start = text.data() + pos;
    const std::size_t left = text.size() - pos;
    const void* found = std::char_traits<char>::find(start, left, '\n');
    const std::size_t length =
        found == nullptr ? left : static_cast<std::size_t>(static_cast<const char*>(found) - start);
    line = std::string_view(start, length);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    pos = found == nullptr ? text.size() : pos + length + 1;
    ++count;
    return true;
}

// Takes one- or two-digit hex bytes separated by commas, with optional blanks and a trailing
// comma. A backslash followed only by blanks replaces line with the next line from lines. With out
// null the list is only checked. "01,ff," gives 01 FF, while "01 02" and "123" are Bad.
HexResult readHexList(std::string_view& line, std::size_t i, LineCursor& lines, std::vector<std::uint8_t>* out) {
    // About one byte per three characters, the width of "xx,".
    if (out != nullptr) out->reserve(out->size() + (line.size() - std::min(i, line.size()) + 1) / 3);
    while (true) {
        i = skipBlanks(line, i);
        if (i == line.size()) return HexResult::Ok;
        if (line[i] == '\\') {
            if (!onlyBlanksFrom(line, i + 1)) return HexResult::Bad;
            std::string_view next;
            if (!lines.next(next)) return HexResult::ContinuationAtEnd;
            line = next;
            i = 0;
            continue;
        }
        int byte = 0;
        int digits = 0;
        while (i < line.size() && hexDigit(line[i]) >= 0) {
            byte = byte * 16 + hexDigit(line[i]);
            ++i;
            if (++digits > 2) return HexResult::Bad;
        }
        if (digits == 0) return HexResult::Bad;
        if (out != nullptr) out->push_back(static_cast<std::uint8_t>(byte));
        i = skipBlanks(line, i);
        if (i < line.size() && line[i] == ',') {
            ++i;
        } else if (i < line.size() && line[i] != '\\') {
            return HexResult::Bad;
        }
    }
}

}  // namespace korvalen::platform::hive::syntax
