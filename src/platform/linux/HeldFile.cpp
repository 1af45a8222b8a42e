#include "platform/linux/HeldFile.h"

#include <algorithm>
#include <cstring>

#include "platform/RuntimeError.h"
#include "platform/linux/PosixFile.h"

namespace korvalen::platform::linux_env {

std::size_t HeldFile::read(char* buffer, std::size_t size) {
    checkOpen();
    const std::size_t count = std::min(size, content_.size() - position_);
    if (count > 0) std::memcpy(buffer, content_.data() + position_, count);
    position_ += count;
    return count;
}

void HeldFile::write(std::string_view) {
    checkOpen();
    fail(kBadFileMode);  // opened for reading, as a file of a folder read in order is
}

std::uint64_t HeldFile::length() {
    checkOpen();
    return content_.size();
}

void HeldFile::checkOpen() const {
    if (closed_) fail(kBadFileNameOrNumber);
}

}  // namespace korvalen::platform::linux_env
