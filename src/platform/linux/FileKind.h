#pragma once

#include <sys/types.h>

#include <string>

namespace korvalen::platform::linux_env {

// What stands at a path, in words for a message: "a folder", "a FIFO", "a character device", ...
// ("a file" for a regular file).
std::string fileKindName(mode_t mode);

}  // namespace korvalen::platform::linux_env
