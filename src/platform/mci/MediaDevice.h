#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "platform/Desktop.h"

namespace korvalen::platform::mci {

enum class TimeFormat { Frames, Milliseconds };
enum class StatusItem { Mode, Length, Position };

struct OpenRequest {
    std::string path;            // Windows path, as the command gave it
    std::optional<HWND> parent;  // the window to show inside, when given
    std::uint32_t style = 0;
};

// One open media element of some device type. Every call returns 0 or an MciError code; the
// interpreter owns the alias and calls close() exactly once before dropping the device.
class MediaDevice {
public:
    virtual ~MediaDevice() = default;
    virtual std::uint32_t open(const OpenRequest& request) = 0;
    // Bounds are in the current time format; a missing bound means the current position or the end.
    virtual std::uint32_t play(std::optional<std::uint32_t> from, std::optional<std::uint32_t> to) = 0;
    virtual std::uint32_t stop() = 0;
    virtual std::uint32_t pause() = 0;
    virtual std::uint32_t resume() = 0;
    virtual void close() = 0;
    virtual std::uint32_t setTimeFormat(TimeFormat format) = 0;
    virtual std::uint32_t status(StatusItem item, std::string& reply) = 0;
};

// Device types by name, letter case ignored.
class DeviceRegistry {
public:
    using Factory = std::function<std::unique_ptr<MediaDevice>()>;
    void add(const std::string& typeName, Factory factory);
    // nullptr when the type is not installed.
    std::unique_ptr<MediaDevice> create(const std::string& typeName) const;

private:
    std::map<std::string, Factory> factories_;  // upper-cased name
};

}  // namespace korvalen::platform::mci
