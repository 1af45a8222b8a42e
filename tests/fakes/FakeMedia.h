#pragma once

#include <cstring>
#include <string>
#include <vector>

#include "platform/Media.h"

namespace korvalen::fakes {

// Records the commands sent and fails every one of them with code 1.
class FakeMedia : public platform::Media {
public:
    std::vector<std::string> commands;

    std::uint32_t mciSendStringA(const std::string& command, char* returnString, std::uint32_t returnLength,
                                 platform::HWND) override {
        commands.push_back(command);
        if (returnString && returnLength > 0) returnString[0] = '\0';
        return 1;
    }
    bool mciGetErrorStringA(std::uint32_t, char* buffer, std::uint32_t length) override {
        const char text[] = "The device is not open.";
        if (length == 0) return false;
        std::strncpy(buffer, text, length - 1);
        buffer[length - 1] = '\0';
        return true;
    }
    std::uint32_t GetShortPathNameA(const std::string&, char* shortPath, std::uint32_t length) override {
        if (length > 0) shortPath[0] = '\0';
        return 0;
    }
};

}  // namespace korvalen::fakes
