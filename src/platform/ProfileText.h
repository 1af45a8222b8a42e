#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/FileSystem.h"

// How profile files (sectioned key=value text) are read, shared by every writer of them.
namespace korvalen::platform::profile {

struct Line {
    std::string_view content;
    std::string_view end;  // "\r\n", "\n", "\r" or "" for a last line without one
};

std::vector<Line> splitLines(std::string_view text);
// Without blanks and tabs at either end.
std::string_view trimWhite(std::string_view s);
// The section name of a header line ("[name]"), nullopt when the line is not a header.
std::optional<std::string_view> headerName(std::string_view content);

// The whole content of a file, empty when it does not exist. Other errors are thrown.
std::string readWholeFile(FileSystem& files, const std::string& path);

}  // namespace korvalen::platform::profile
