#include "app/FileChannels.h"

#include "platform/RuntimeError.h"

namespace korvalen {

using platform::RuntimeError;

FileChannels::~FileChannels() { closeAll(); }

void FileChannels::open(int channel, const std::string& path, platform::OpenMode mode) {
    if (channel < 1 || channel > 511) throw RuntimeError(platform::kBadFileNameOrNumber, "Bad file name or number");
    if (isOpen(channel)) throw RuntimeError(platform::kFileAlreadyOpen, "File already open");
    open_.emplace(channel, files_.open(path, mode));
}

void FileChannels::close(int channel) {
    auto it = open_.find(channel);
    if (it == open_.end()) return;
    auto file = std::move(it->second);
    open_.erase(it);
    file->close();
}

void FileChannels::closeAll() noexcept {
    while (!open_.empty()) {
        try {
            close(open_.begin()->first);
        } catch (...) {
            // Ending the program: nothing is left to report a failed flush to.
        }
    }
}

int FileChannels::freeFile() const {
    int channel = 1;
    while (isOpen(channel)) ++channel;
    return channel;
}

platform::File& FileChannels::file(int channel) {
    auto it = open_.find(channel);
    if (it == open_.end()) throw RuntimeError(platform::kBadFileNameOrNumber, "Bad file name or number");
    return *it->second;
}

std::uint64_t FileChannels::lof(int channel) { return file(channel).length(); }

std::size_t FileChannels::read(int channel, char* buffer, std::size_t size) { return file(channel).read(buffer, size); }

std::string FileChannels::readToEnd(int channel) {
    auto& f = file(channel);
    // Read in place into a buffer sized from the file's length, one byte over so that the end is
    // seen without growing it: a large file costs one buffer of its size, not twice that.
    std::string out(static_cast<std::size_t>(f.length()) + 1, '\0');
    std::size_t size = 0;
    for (;;) {
        if (size == out.size()) out.resize(out.size() * 2);
        const std::size_t n = f.read(out.data() + size, out.size() - size);
        if (n == 0) break;
        size += n;
    }
    out.resize(size);
    return out;
}

void FileChannels::printLine(int channel, std::string_view line) {
    auto& f = file(channel);
    f.write(line);
    f.write("\r\n");
}

}  // namespace korvalen
