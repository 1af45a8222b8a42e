#pragma once

#include <string>

namespace korvalen::platform {

class BatchingProfileWriter;

// Writes one key=value line into a named section of a sectioned text file (CR LF lines).
class ProfileWriter {
public:
    virtual ~ProfileWriter() = default;
    // Non-zero on success, zero on failure.
    virtual int WritePrivateProfileStringA(const std::string& section, const std::string& key, const std::string& value,
                                           const std::string& file) = 0;
    // The writer itself when it can hold writes and put them into a file together (see
    // ProfileBatchScope); none for writers that write each at once.
    virtual BatchingProfileWriter* batching() { return nullptr; }
};

}  // namespace korvalen::platform
