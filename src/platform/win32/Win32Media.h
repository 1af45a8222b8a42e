#pragma once

#include <cstdint>
#include <string>

#include "platform/Media.h"

namespace korvalen::platform::win32 {

// Media control over winmm's command strings and the short-path call, call for call: the devices,
// their error codes and texts are the system's.
class Win32Media : public Media {
public:
    std::uint32_t mciSendStringA(const std::string& command, char* returnString, std::uint32_t returnLength,
                                 HWND callback) override;
    bool mciGetErrorStringA(std::uint32_t error, char* buffer, std::uint32_t length) override;
    std::uint32_t GetShortPathNameA(const std::string& longPath, char* shortPath, std::uint32_t bufferLength) override;
};

}  // namespace korvalen::platform::win32
