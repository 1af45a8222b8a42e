#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The pieces of the text hive format that both the parser and the later decoding of a value
// read, so that a value decoded on demand reads exactly as it was checked.
namespace korvalen::platform::hive::syntax {

inline bool isBlank(char c) { return c == ' ' || c == '\t'; }

inline std::size_t skipBlanks(std::string_view s, std::size_t i) {
    while (i < s.size() && isBlank(s[i])) ++i;
    return i;
}

inline bool onlyBlanksFrom(std::string_view s, std::size_t i) { return skipBlanks(s, i) == s.size(); }

int hexDigit(char c);

// The first index from i at which s holds `stop`, a backslash or a byte above 0x7F; s.size()
// when there is none. Eight bytes at a time over the plain stretches between.
std::size_t skipPlainBytes(std::string_view s, std::size_t i, char stop);

// 1 to 8 hex digits at s[i] (advancing i); nullopt for none or more.
std::optional<std::uint32_t> parseHexNumber(std::string_view s, std::size_t& i);

// Reads escaped text from s[i] up to an unescaped `terminator`, appending it to out. Returns the
// index after the terminator, or npos when the line ends first.
std::size_t unescape(std::string_view s, std::size_t i, char terminator, std::u16string& out);

// Where the escaped text from s[i] ends, without decoding it: the index of the terminator, or
// npos when the line ends first (as unescape finds it). `plain` tells whether the text holds
// neither an escape nor a byte above 0x7F, so that its bytes are its characters.
std::size_t findTerminator(std::string_view s, std::size_t i, char terminator, bool& plain);

// Lines of a text one at a time; a line loses its "\n" and a "\r" before it.
struct LineCursor {
    std::string_view text;
    std::size_t pos = 0;
    std::size_t count = 0;  // lines handed out so far

    bool next(std::string_view& line);
};

enum class HexResult { Ok, Bad, ContinuationAtEnd };

// Reads a comma-separated list of hex bytes from line[i], continued over the lines a trailing
// backslash asks for; `line` is left at the last line read. With `out` null the list is only
// checked.
HexResult readHexList(std::string_view& line, std::size_t i, LineCursor& lines, std::vector<std::uint8_t>* out);

}  // namespace korvalen::platform::hive::syntax
