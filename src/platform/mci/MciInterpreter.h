#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/FileSystem.h"
#include "platform/Media.h"
#include "platform/mci/MediaDevice.h"

namespace korvalen::platform::mci {

// The media-command string interface: parses a command, keeps the table of open devices by alias
// and hands the work to the device. Commands:
//   open <path|"quoted path"> type <device type> [alias <name>] [parent <handle>] [style <n>]
//   play <alias> [from <n>] [to <n>]   stop|pause|resume|close <alias>   close all
//   status <alias> mode|length|position   set <alias> time format frames|milliseconds|ms
// Keywords and aliases are matched without regard to letter case.
class MciInterpreter : public Media {
public:
    using PathExists = std::function<bool(const std::string& windowsPath)>;

    MciInterpreter(const DeviceRegistry& devices, PathExists pathExists);
    ~MciInterpreter() override;

    std::uint32_t mciSendStringA(const std::string& command, char* returnString, std::uint32_t returnLength,
                                 HWND callback) override;
    bool mciGetErrorStringA(std::uint32_t error, char* buffer, std::uint32_t length) override;
    // No short names on this platform: the path itself when it exists, 0 otherwise; when the
    // buffer is too small, the size it would need (NUL included) and nothing is copied.
    std::uint32_t GetShortPathNameA(const std::string& longPath, char* shortPath, std::uint32_t bufferLength) override;

    // Closes every open device (for the end of the program).
    void closeAll();

    // A PathExists over a file system: a file or a folder that can be listed.
    static PathExists existsIn(FileSystem& files);

    struct Word {
        std::string text;
        bool quoted = false;  // a quoted word is never a keyword
    };

private:
    std::uint32_t execute(const std::vector<Word>& words, std::string& reply);
    std::uint32_t open(const std::vector<Word>& words);

    const DeviceRegistry& devices_;
    PathExists pathExists_;
    std::map<std::string, std::unique_ptr<MediaDevice>> open_;  // upper-cased alias
};

}  // namespace korvalen::platform::mci
