#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/Registry.h"
#include "platform/linux/registry/BinaryHive.h"
#include "platform/linux/registry/RegistryData.h"

namespace korvalen::platform::hive {

// The registry of a Windows installation on disk, read-only, from its binary hives:
// HKEY_LOCAL_MACHINE holds two keys, Software from the installation's SOFTWARE hive and System
// from its SYSTEM hive, and HKEY_CURRENT_USER is a user's NTUSER.DAT. The SYSTEM hive is read only
// when a key below System is first opened. A missing file is a hive without keys; a damaged one
// lists what can be read, and a key whose lists cannot be read fails to open with
// ERROR_REGISTRY_CORRUPT. Each file is read again when it changes (size, time or identity),
// checked whenever a key is opened; an open handle keeps reading the hive it was opened on. Used
// from one thread.
class BinaryHiveRegistry : public Registry {
public:
    // Receives one line for the user naming a hive file and what is wrong with it: once when the
    // file is read, and once for the first key found damaged in it.
    using ProblemReport = std::function<void(const std::string& line)>;
    // Writes the line on standard error.
    static void reportOnStandardError(const std::string& line);

    // userHive may be empty: HKEY_CURRENT_USER then has no keys; systemHive too: there is no System key.
    BinaryHiveRegistry(std::filesystem::path softwareHive, std::filesystem::path userHive,
                       ProblemReport report = reportOnStandardError);
    BinaryHiveRegistry(std::filesystem::path softwareHive, std::filesystem::path userHive,
                       std::filesystem::path systemHive, ProblemReport report = reportOnStandardError);

    long RegOpenKeyExA(HKEY root, const std::string& subKey, std::uint32_t options, std::uint32_t samDesired,
                       HKEY* result) override;
    long RegEnumValueA(HKEY key, std::uint32_t index, char* name, std::uint32_t* nameLength, std::uint32_t* type,
                       std::uint8_t* data, std::uint32_t* dataLength) override;
    long RegEnumKeyA(HKEY key, std::uint32_t index, char* name, std::uint32_t nameLength) override;
    long RegQueryValueExA(HKEY key, const std::string& valueName, std::uint32_t* type, std::uint8_t* data,
                          std::uint32_t* dataLength) override;
    long RegCloseKey(HKEY key) override;

    std::size_t openHandleCount() const { return handles_.size(); }
    // How many times a hive file has been read (both files together).
    std::size_t loadCount() const { return loadCount_; }

private:
    struct HiveFile {
        std::filesystem::path path;
        std::optional<FileIdentity> identity;
        BinaryHive::Opened opened;
        bool damagedKeyReported = false;
    };
    enum class Kind {
        MachineRoot,  // holds the Software and System hives as its subkeys
        EmptyRoot,    // the root of a hive whose file is missing
        DamagedRoot,  // the root of a hive whose file cannot be read as one
        InHive,
    };
    struct OpenKey {
        Kind kind = Kind::InHive;
        std::shared_ptr<const BinaryHive> hive;  // set for InHive
        BinaryHive::Node node = 0;
        std::uint32_t access = KEY_READ;
        // Read at the first listing and kept, so a listing costs one pass over the key.
        struct Lists {
            bool valuesRead = false;
            bool childrenRead = false;
            std::optional<std::vector<BinaryHive::ValueRef>> values;
            std::optional<std::vector<BinaryHive::Node>> children;
            // Upper-cased value name -> value, built at the first query, so that reading every
            // value of a key costs one pass over its names instead of one per value.
            bool indexed = false;
            std::unordered_map<std::u16string, BinaryHive::ValueRef> byName;
        };
        std::shared_ptr<Lists> lists = std::make_shared<Lists>();
    };

    const BinaryHive::Opened& current(HiveFile& file);
    std::optional<OpenKey> lookup(HKEY key);
    static OpenKey rootOf(const BinaryHive::Opened& opened);
    void reportDamagedKey(const OpenKey& at, const std::u16string& lookingFor);
    long walk(OpenKey& at, const std::string& subKey);
    // The machine's subkeys whose hive files are there, in the order they are listed.
    std::vector<std::u16string_view> machineKeys();
    static const std::optional<std::vector<BinaryHive::ValueRef>>& valuesOf(OpenKey& key);
    static const std::optional<std::vector<BinaryHive::Node>>& childrenOf(OpenKey& key);
    static std::optional<BinaryHive::ValueRef> findValue(OpenKey& key, const std::string& name);

    ProblemReport report_;
    HiveFile software_;
    HiveFile user_;
    HiveFile system_;
    HandleTable<OpenKey> handles_;
    std::size_t loadCount_ = 0;
};

}  // namespace korvalen::platform::hive
