#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "platform/FileSystem.h"

namespace korvalen {

// Channel numbers with a fixed use each.
namespace Channel {
constexpr int PasswordShort = 1;
constexpr int IntegrityWrite = 2;
constexpr int IntegrityRead = 3;
constexpr int IntegrityHold = 8;
constexpr int PasswordHold = 9;
}  // namespace Channel

// Numbered file channels: opening an open channel is an error, closing a closed one does nothing.
class FileChannels {
public:
    explicit FileChannels(platform::FileSystem& files) : files_(files) {}
    FileChannels(const FileChannels&) = delete;
    FileChannels& operator=(const FileChannels&) = delete;
    ~FileChannels();

    // Throws RuntimeError: kFileAlreadyOpen, kBadFileNameOrNumber, or the file system's error.
    void open(int channel, const std::string& path, platform::OpenMode mode);
    // Throws only when flushing what was written fails; the channel is closed either way.
    void close(int channel);
    void closeAll() noexcept;
    bool isOpen(int channel) const { return open_.contains(channel); }
    // The lowest channel number that is not open.
    int freeFile() const;

    // Throws RuntimeError(kBadFileNameOrNumber) when the channel is not open.
    std::uint64_t lof(int channel);
    // Reads up to size bytes from the channel's current position.
    std::size_t read(int channel, char* buffer, std::size_t size);
    // Reads everything from the current position to the end.
    std::string readToEnd(int channel);
    // Writes the text and a CR LF.
    void printLine(int channel, std::string_view line);

private:
    platform::File& file(int channel);

    platform::FileSystem& files_;
    std::map<int, std::unique_ptr<platform::File>> open_;
};

}  // namespace korvalen
