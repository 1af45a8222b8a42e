#include "platform/linux/WindowsEnvironment.h"

namespace korvalen::platform::linux_env {

WindowsEnvironment::WindowsEnvironment(std::filesystem::path prefix) : prefix_(std::move(prefix)) {}

}  // namespace korvalen::platform::linux_env
