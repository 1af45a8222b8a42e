#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace korvalen::platform {

// Names of the temporary files that an atomic replacement writes beside its target:
// "." + target + "." + pid "-" + count "-" + hex ".tmp". The writer's process id in the name lets
// a later start remove what a killed writer left, and none of a writer still running.

// Everything of a temporary's name before the writer's numbers; cut so a name stays short.
std::string temporaryPrefix(const std::string& target);

std::string temporaryName(const std::string& target, std::uint32_t processId, unsigned count, std::uint64_t uniquifier);

// The process that wrote a temporary file named for `target`, or 0 when the name is not one.
std::uint32_t writerOfTemporary(std::string_view name, const std::string& target);

}  // namespace korvalen::platform
