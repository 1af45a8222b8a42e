/*
 * Opens files of one folder by their index in a list of names, joining folder and name exactly as
 * given.
 */
#include "platform/FileSystem.h"

#include <utility>

namespace korvalen::platform {

FolderReader::FolderReader(FileSystem& files, std::string folder, std::vector<std::string_view>&& names)
    : files_(files), folder_(std::move(folder)), names_(std::move(names)) {}

std::unique_ptr<File> FolderReader::open(std::size_t index) {
    return files_.open(folder_ + std::string(names_.at(index)), OpenMode::BinaryRead);
}

}  // namespace korvalen::platform
