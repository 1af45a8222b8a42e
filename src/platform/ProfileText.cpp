/*
 * Splits profile text into lines, trims blanks, recognizes section headers and reads whole files
 * for the profile writers.
 */
#include "platform/ProfileText.h"

#include "platform/RuntimeError.h"

namespace korvalen::platform::profile {

std::vector<Line> splitLines(std::string_view text) {
    std::vector<Line> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t p = text.find_first_of("\r\n", start);
        if (p == std::string_view::npos) {
            lines.push_back({text.substr(start), {}});
            break;
        }
        // CR LF ends one line, and a lone CR or LF each ends one too. Example: "a\r\nb\rc" gives
        // "a" (CR LF), "b" (CR), "c" (none); empty text gives no lines.
        const std::size_t endLength = (text[p] == '\r' && p + 1 < text.size() && text[p + 1] == '\n') ? 2 : 1;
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
    if (t.empty() || t.front() != '[') return std::nullopt;
    const auto close = t.find(']');
    // Text after the first "]" is ignored, so "[ A ] x" names A.
    if (close == std::string_view::npos) return std::nullopt;
    return trimWhite(t.substr(1, close - 1));
}

std::string readWholeFile(FileSystem& files, const std::string& path) {
    std::string content;
    try {
        auto f = files.open(path, OpenMode::BinaryRead);
        // Read in 64 KiB pieces on the stack until read returns 0.
        char chunk[1 << 16];
        for (std::size_t n; (n = f->read(chunk, sizeof chunk)) > 0;) content.append(chunk, n);
        f->close();
    } catch (const RuntimeError& e) {
        if (e.number() != kFileNotFound) throw;
    }
    return content;
}

}  // namespace korvalen::platform::profile
