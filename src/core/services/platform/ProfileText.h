#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/FileSystem.h"

// How profile files (sectioned key=value text) are read, shared by every writer and reader of them.
namespace korvalen::platform::profile {

// What a line is, for every reader and writer of these files: its text runs up to a CR LF, a lone
// LF or a lone CR, whichever comes first. Files copied through tools that change line ends read as
// the same lines; what is written keeps each line's own end.
struct Line {
    std::string_view content;
    std::string_view end;  // "\r\n", "\n", "\r" or "" for a last line without one
};

// The length of the line end at `p`: 2 for CR LF, 1 for a lone CR or LF, 0 for anything else.
std::size_t lineEndLength(std::string_view text, std::size_t p);
// Where the line holding `p` ends (its line end's first byte), the text's size for a last line
// without one.
std::size_t lineEndOf(std::string_view text, std::size_t p);
// Where the line after the one holding `p` starts; npos when there is none.
std::size_t nextLineStart(std::string_view text, std::size_t p);
// Whether a line starts at `p`.
bool startsLine(std::string_view text, std::size_t p);

std::vector<Line> splitLines(std::string_view text);
// Without blanks and tabs at either end.
std::string_view trimWhite(std::string_view s);

// The section name of a header line, nullopt when the line is not a header. A header is "[" name
// "]" (blanks around it allowed) and holds no "=": a record whose key begins with "[" is a record.
std::optional<std::string_view> headerName(std::string_view content);

// The key of a key line, nullopt for a line without "=".
//
// A record line of the integrity database is key "=" value "*E", where the value is "NULL" or a
// checksum of eight characters, blanks around it allowed. Its key is everything before that
// value's "=", byte for byte: file names may hold "=", ";", "[" and blanks at either end, and
// scrambled checksums may hold "=". Any other line's key is what stands before its first "=",
// without blanks and tabs at either end, as profile files have always been read.
std::optional<std::string_view> lineKey(std::string_view content);

// Where a record line's value lies, blanks around it left out; nullopt when the line is not in
// the record form described above.
struct ValueRange {
    std::size_t begin;
    std::size_t end;
};
std::optional<ValueRange> recordValue(std::string_view content);

// Keys are file names in the integrity database, so they follow the file system's rule for names.
bool sameKey(std::string_view a, std::string_view b, NameCase keyCase);

// The whole content of a file, empty when it does not exist. Other errors are thrown.
std::string readWholeFile(FileSystem& files, const std::string& path);

}  // namespace korvalen::platform::profile
