#pragma once

#include <string>

#include "platform/Runtime.h"
#include "platform/linux/WindowsEnvironment.h"

namespace korvalen::platform::linux_env {

class LinuxRuntime : public Runtime {
public:
    // The environment must outlive the runtime.
    explicit LinuxRuntime(const WindowsEnvironment& environment) : environment_(environment) {}

    // The running executable's folder written through the environment's drives (else Z:).
    std::string applicationPath() override;
    // Seconds since local midnight, with fractions.
    double timer() override;
    // The environment variable of that name, in Windows-1252; empty when unset.
    std::string setting(const std::string& name) override;

private:
    const WindowsEnvironment& environment_;
};

}  // namespace korvalen::platform::linux_env
