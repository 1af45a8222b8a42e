#pragma once

#include <functional>

namespace korvalen::platform::linux_env {

// Reads an environment variable; null when unset.
using EnvironmentLookup = std::function<const char*(const char*)>;

}  // namespace korvalen::platform::linux_env
