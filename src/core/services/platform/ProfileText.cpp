/*
 * Helpers for reading profile text, where LF, CR LF and a lone CR each end a line. splitLines cuts
 * text into lines that keep their ends, so no byte is lost. headerName and lineKey classify a
 * line's content, and recordValue finds the value of a record line ending in a star and E.
 * readWholeFile loads the file to parse, a missing one as empty text.
 */
#include "platform/ProfileText.h"

#include <algorithm>

#include "platform/RuntimeError.h"
#include "text/Text.h"

namespace korvalen::platform::profile {

namespace {

constexpr std::size_t kChecksumLength = 8;

std::size_t skipBlanksBack(std::string_view s, std::size_t end) {
    while (end > 0 && s[end - 1] == ' ') --end;
    return end;
}

}  // namespace

std::size_t lineEndLength(std::string_view text, std::size_t p) {
    if (p >= text.size()) return 0;
    if (text[p] == '\n') return 1;
    if (text[p] != '\r') return 0;
    // A CR not followed by LF, including one at the very end, is a one-byte line end.
    return p + 1 < text.size() && text[p + 1] == '\n' ? 2 : 1;
}

std::size_t lineEndOf(std::string_view text, std::size_t p) {
    // With no line end left, find_first_of gives npos and the line runs to the end of the text.
    return std::min(text.find_first_of("\r\n", p), text.size());
}

std::size_t nextLineStart(std::string_view text, std::size_t p) {
    const std::size_t end = lineEndOf(text, p);
    if (end == text.size()) return std::string_view::npos;
    return end + lineEndLength(text, end);
}

bool startsLine(std::string_view text, std::size_t p) {
    // After a CR the next byte starts a line unless it is the LF of that CR LF.
    return p == 0 || text[p - 1] == '\n' || (text[p - 1] == '\r' && (p == text.size() || text[p] != '\n'));
}

std::vector<Line> splitLines(std::string_view text) {
    std::vector<Line> lines;
    std::size_t start = 0;
    // Text ending in a line end gives no empty last line: "a\n" is one line, "a" with end "\n".
    while (start < text.size()) {
        const std::size_t p = lineEndOf(text, start);
        const std::size_t endLength = lineEndLength(text, p);
        lines.push_back({text.substr(start, p - start), text.substr(p, endLength)});
        start = p + endLength;
    }
    return lines;
}

std::string_view trimWhite(std::string_view s) {
    const auto b = s.find_first_not_of(" \t");
    if (b == std::string_view::npos) return {};
    return s.substr(b, s.find_last_not_of(" \t") - b + 1);
}

std::optional<std::string_view> headerName(std::string_view content) {
    const auto t = trimWhite(content);
    // A line holding '=' is never a header, even one starting with '['.
    if (t.empty() || t.front() != '[' || t.find('=') != std::string_view::npos) return std::nullopt;
    const auto close = t.find(']');
    if (close == std::string_view::npos) return std::nullopt;
    return trimWhite(t.substr(1, close - 1));
}

std::optional<ValueRange> recordValue(std::string_view content) {
    const std::size_t n = content.size();
    if (n < 2 || content[n - 2] != '*' || (content[n - 1] != 'E' && content[n - 1] != 'e')) return std::nullopt;
    const std::size_t valueEnd = skipBlanksBack(content, n - 2);
    // The value is NULL or any eight characters, tried in that order, and must follow '=' with
    // only blanks between: in "k = NULL *E" the value runs from 4 to 8.
    for (const std::size_t length : {std::size_t{4}, kChecksumLength}) {
        if (valueEnd < length + 1) continue;
        const std::size_t valueBegin = valueEnd - length;
        if (length == 4 && content.substr(valueBegin, 4) != "NULL") continue;
        const std::size_t eq = skipBlanksBack(content, valueBegin);
        if (eq > 0 && content[eq - 1] == '=') return ValueRange{valueBegin, valueEnd};
    }
    return std::nullopt;
}

std::optional<std::string_view> lineKey(std::string_view content) {
    // The key ends before the record's own '=', not the first one, and is not trimmed.
    if (const auto value = recordValue(content)) return content.substr(0, skipBlanksBack(content, value->begin) - 1);
    const auto eq = content.find('=');
    if (eq == std::string_view::npos) return std::nullopt;
    return trimWhite(content.substr(0, eq));
}

bool sameKey(std::string_view a, std::string_view b, NameCase keyCase) {
    return keyCase == NameCase::Significant ? a == b : text::equalsIgnoreCase(a, b);
}

std::string readWholeFile(FileSystem& files, const std::string& path) {
    std::string content;
    try {
        auto f = files.open(path, OpenMode::BinaryRead);
        char chunk[1 << 16];
        for (std::size_t n; (n = f->read(chunk, sizeof chunk)) > 0;) content.append(chunk, n);
        f->close();
    } catch (const RuntimeError& e) {
        // A missing file reads as empty text; any other error reaches the caller.
        if (e.number() != kFileNotFound) throw;
    }
    return content;
}

}  // namespace korvalen::platform::profile
