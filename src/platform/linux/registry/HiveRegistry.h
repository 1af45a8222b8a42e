#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/Registry.h"
#include "platform/linux/registry/HiveParser.h"
#include "platform/linux/registry/RegistryData.h"

namespace korvalen::platform::hive {

// The registry of a Windows environment on disk, read-only: HKEY_LOCAL_MACHINE from
// <prefix>/system.reg and HKEY_CURRENT_USER from <prefix>/user.reg. A missing or unreadable file
// is a hive without keys. Each hive is parsed once and parsed again when its file changes (size,
// modification time or identity), checked whenever a key is opened; an open handle keeps reading
// the content it was opened on. Used from one thread.
class HiveRegistry : public Registry {
public:
    explicit HiveRegistry(const std::filesystem::path& prefix);

    long RegOpenKeyExA(HKEY root, const std::string& subKey, std::uint32_t options, std::uint32_t samDesired,
                       HKEY* result) override;
    long RegEnumValueA(HKEY key, std::uint32_t index, char* name, std::uint32_t* nameLength, std::uint32_t* type,
                       std::uint8_t* data, std::uint32_t* dataLength) override;
    long RegEnumKeyA(HKEY key, std::uint32_t index, char* name, std::uint32_t nameLength) override;
    long RegQueryValueExA(HKEY key, const std::string& valueName, std::uint32_t* type, std::uint8_t* data,
                          std::uint32_t* dataLength) override;
    long RegCloseKey(HKEY key) override;

    // Handles opened and not yet closed.
    std::size_t openHandleCount() const { return handles_.size(); }
    // How many times a hive file has been parsed (both files together).
    std::size_t parseCount() const { return parseCount_; }

private:
    struct HiveFile {
        std::filesystem::path path;
        std::optional<FileIdentity> identity;
        std::shared_ptr<const Hive> hive;
    };
    struct Location {
        std::shared_ptr<const Hive> hive;
        std::uint32_t key = Hive::kRoot;
    };
    struct OpenKey {
        Location at;
        std::uint32_t access = 0;
    };

    std::shared_ptr<const Hive> current(HiveFile& file);
    std::optional<OpenKey> lookup(HKEY key);
    long walk(Location& at, const std::vector<std::u16string>& parts, bool openLinkItself, int& hops);
    long followLink(Location& at, int& hops);

    HiveFile machine_;
    HiveFile user_;
    HandleTable<OpenKey> handles_;
    std::size_t parseCount_ = 0;
};

}  // namespace korvalen::platform::hive
