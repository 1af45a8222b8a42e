#pragma once

#include <string>

namespace korvalen::platform {

// Writes one key=value line into a named section of a sectioned text file (CR LF lines).
class ProfileWriter {
public:
    virtual ~ProfileWriter() = default;
    // Non-zero on success, zero on failure.
    virtual int WritePrivateProfileStringA(const std::string& section, const std::string& key,
                                           const std::string& value, const std::string& file) = 0;
};

}  // namespace korvalen::platform
