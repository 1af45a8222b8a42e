#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

#include "platform/FileSystem.h"

namespace korvalen::platform::linux_env {

// A file opened for reading whose whole content was read before it was asked for: it answers as
// the open file would, from memory.
class HeldFile : public File {
public:
    explicit HeldFile(std::string content) : content_(std::move(content)) {}

    std::size_t read(char* buffer, std::size_t size) override;
    void write(std::string_view bytes) override;
    std::uint64_t length() override;
    void close() override { closed_ = true; }

private:
    void checkOpen() const;

    std::string content_;
    std::size_t position_ = 0;
    bool closed_ = false;
};

}  // namespace korvalen::platform::linux_env
