#pragma once

#include <optional>
#include <string>
#include <utility>

#include "platform/Runtime.h"
#include "platform/linux/DataLocation.h"
#include "platform/linux/WindowsEnvironment.h"

namespace korvalen::platform::linux_env {

class LinuxRuntime : public Runtime {
public:
    // The environment must outlive the runtime.
    // The data location is this process's unless given.
    explicit LinuxRuntime(const WindowsEnvironment& environment, std::optional<DataLocation> location = std::nullopt)
        : environment_(environment), location_(std::move(location)) {}

    // The data location's application folder (readied on first use) written through the
    // environment's drives (else Z:).
    std::string applicationPath() override;
    // Seconds since local midnight, with fractions.
    double timer() override;
    // The environment variable of that name, in Windows-1252; empty when unset.
    std::string setting(const std::string& name) override;
    // The host path, as a Linux user knows it; the Windows path when no drive maps it.
    std::string pathForUser(const std::string& windowsPath) override;

private:
    const WindowsEnvironment& environment_;
    std::optional<DataLocation> location_;
    bool prepared_ = false;
};

}  // namespace korvalen::platform::linux_env
