#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <vector>

// The earlier way of reading an installation's hives, kept in the benchmark alone to be timed beside
// the reader the program uses: each file copied whole into a memory file, opened with libhivex
// (which walks every block as it opens), keys found and values read through the library.
namespace korvalen::bench {

class HivexReference {
public:
    explicit HivexReference(const std::filesystem::path& hive);
    ~HivexReference();
    HivexReference(const HivexReference&) = delete;
    HivexReference& operator=(const HivexReference&) = delete;

    bool opened() const { return handle_ != nullptr; }
    // Every value of the key at `path` (backslashes between names) as name and data sizes summed;
    // 0 when the key is missing.
    std::size_t listValues(const std::string& path) const;
    // The data of one value of that key, empty when missing.
    std::vector<char> value(const std::string& path, const std::string& name) const;

private:
    std::size_t find(const std::string& path) const;

    int memory_ = -1;
    void* handle_ = nullptr;
};

}  // namespace korvalen::bench
