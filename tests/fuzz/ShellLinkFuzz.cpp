// Feeds arbitrary bytes to the shell link reader. It promises to stay inside the bytes, and to say
// why whenever it gives nothing.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "autostart/ShellLink.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string reason;
    const auto link =
        korvalen::autostart::ReadShellLink(std::string_view(reinterpret_cast<const char*>(data), size), &reason);
    if (!link && reason.empty()) __builtin_trap();
    // Text comes from the bytes: never more of it than they hold (a character per byte at most).
    if (link && link->target.size() + link->arguments.size() + link->workingDirectory.size() > size) __builtin_trap();
    return 0;
}
