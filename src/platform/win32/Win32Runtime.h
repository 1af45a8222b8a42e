#pragma once

#include <string>

#include "platform/Runtime.h"

namespace korvalen::platform::win32 {

class Win32Runtime : public Runtime {
public:
    // The running executable's folder (GetModuleFileNameA).
    std::string applicationPath() override;
    // Beside the executable for a portable copy; %LOCALAPPDATA%\Korvalen, made when missing, for a
    // copy installed under Program Files.
    std::string dataPath() override;
    // Seconds since local midnight, with milliseconds.
    double timer() override;
    // The environment variable of that name; empty when unset.
    std::string setting(const std::string& name) override;
};

}  // namespace korvalen::platform::win32
