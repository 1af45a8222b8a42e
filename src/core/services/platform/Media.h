#pragma once

#include <cstdint>
#include <string>

#include "platform/Desktop.h"

namespace korvalen::platform {

// Shaped like the media-control string interface and the short-path call.
class Media {
public:
    virtual ~Media() = default;

    // Returns 0 on success, else an error code for mciGetErrorStringA.
    virtual std::uint32_t mciSendStringA(const std::string& command, char* returnString, std::uint32_t returnLength,
                                         HWND callback) = 0;
    virtual bool mciGetErrorStringA(std::uint32_t error, char* buffer, std::uint32_t length) = 0;
    // Returns the length of the short path, 0 when the path does not exist.
    virtual std::uint32_t GetShortPathNameA(const std::string& longPath, char* shortPath,
                                            std::uint32_t bufferLength) = 0;
};

}  // namespace korvalen::platform
