#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace korvalen::autostart {

// What a shell link (.lnk) starts. Windows-1252 text; "?" for what the code page cannot hold.
struct ShellLinkTarget {
    std::string target;     // the path it points at (local base path with its suffix, or built from the ID list)
    std::string arguments;  // the command-line arguments string, empty when none
    std::string workingDirectory;
};

// Reads a shell link file's bytes. Every offset and size is checked against the bytes; a link
// that is damaged or not a link gives nullopt and one line in `reason`.
std::optional<ShellLinkTarget> ReadShellLink(std::string_view bytes, std::string* reason);

}  // namespace korvalen::autostart
