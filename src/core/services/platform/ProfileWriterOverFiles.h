#pragma once

#include <string>
#include <string_view>

#include "platform/FileSystem.h"
#include "platform/ProfileWriter.h"

namespace korvalen::platform {

// Returns `text` with key=value written into [section]: the key's line replaced in place, or added
// after the section's last line, or a new section added at the end. Sections are matched without
// regard to letter case, keys as `keyCase` says, both as profile::headerName and profile::lineKey
// read them; every other line keeps its bytes, line end included, and the file ends with CR LF.
std::string ApplyProfileWrite(std::string_view text, std::string_view section, std::string_view key,
                              std::string_view value, NameCase keyCase);

// The profile writer for platforms without one: read, edit, and replace the file atomically
// through the file system, so a crash leaves the old or the new file, never a partial one.
class ProfileWriterOverFiles : public ProfileWriter {
public:
    explicit ProfileWriterOverFiles(FileSystem& files) : files_(files) {}
    int WritePrivateProfileStringA(const std::string& section, const std::string& key, const std::string& value,
                                   const std::string& file) override;

private:
    FileSystem& files_;
};

}  // namespace korvalen::platform
