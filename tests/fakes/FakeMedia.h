#pragma once

#include <algorithm>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "platform/Media.h"

namespace korvalen::fakes {

// Records every command. By default every command fails with code 1 and no path exists; a test
// stages answers with `respond` and `shortPaths`.
class FakeMedia : public platform::Media {
public:
    struct Call {
        std::string command;
        bool hasReplyBuffer = false;
        std::uint32_t replyLength = 0;
        platform::HWND callback = 0;
    };

    std::vector<std::string> commands;
    std::vector<Call> calls;
    // Gets the command and fills the reply; returns the code. Unset: fails with 1, empty reply.
    std::function<std::uint32_t(const std::string& command, std::string& reply)> respond;
    // Long path -> what GetShortPathNameA reports for it; absent paths do not exist.
    std::map<std::string, std::string> shortPaths;
    std::map<std::uint32_t, std::string> errorTexts;
    std::vector<std::uint32_t> errorCodesAsked;

    std::uint32_t mciSendStringA(const std::string& command, char* returnString, std::uint32_t returnLength,
                                 platform::HWND callback) override {
        commands.push_back(command);
        calls.push_back({command, returnString != nullptr, returnLength, callback});
        std::string reply;
        const std::uint32_t code = respond ? respond(command, reply) : 1;
        if (returnString && returnLength > 0) {
            const std::size_t n = std::min<std::size_t>(reply.size(), returnLength - 1);
            std::memcpy(returnString, reply.data(), n);
            returnString[n] = '\0';
        }
        return code;
    }
    bool mciGetErrorStringA(std::uint32_t error, char* buffer, std::uint32_t length) override {
        errorCodesAsked.push_back(error);
        auto it = errorTexts.find(error);
        const std::string text = it == errorTexts.end() ? "The device is not open." : it->second;
        if (length == 0) return false;
        const std::size_t n = std::min<std::size_t>(text.size(), length - 1);
        std::memcpy(buffer, text.data(), n);
        buffer[n] = '\0';
        return true;
    }
    std::uint32_t GetShortPathNameA(const std::string& longPath, char* shortPath, std::uint32_t length) override {
        auto it = shortPaths.find(longPath);
        if (it == shortPaths.end()) {
            if (length > 0) shortPath[0] = '\0';
            return 0;
        }
        const std::string& s = it->second;
        if (s.size() + 1 > length) return static_cast<std::uint32_t>(s.size() + 1);
        std::memcpy(shortPath, s.c_str(), s.size() + 1);
        return static_cast<std::uint32_t>(s.size());
    }
};

}  // namespace korvalen::fakes
