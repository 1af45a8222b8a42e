/*
 * Turns Windows-1252 text into a quoted JSON string literal by converting it to UTF-8 first and
 * then escaping it byte by byte.
 */
#include "cli/Json.h"

#include <array>
#include <cstdio>

#include "text/Cp1252.h"

namespace korvalen::cli {

std::string JsonString(std::string_view cp1252) {
    const std::string utf8 = text::cp1252ToUtf8(cp1252);
    std::string out;
    out.reserve(utf8.size() + 2);
    out += '"';
    for (const char c : utf8) {
        switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\b': out += "\\b"; break;
            case '\f': out += "\\f"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            default:
                if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) {
                    std::array<char, 7> escape{};
                    std::snprintf(escape.data(), escape.size(), "\\u%04x", static_cast<unsigned>(c));
                    out += escape.data();
                } else {
                    out += c;
                }
        }
    }
    out += '"';
    return out;
}

}  // namespace korvalen::cli
