#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/Registry.h"

namespace korvalen {

// Result of a listing: no key was open, the enumeration broke down, or the names (possibly none).
class NameListResult {
public:
    enum class Kind { NotOpen, Failed, List };

    static NameListResult notOpen() { return NameListResult(Kind::NotOpen, {}); }
    static NameListResult failed() { return NameListResult(Kind::Failed, {}); }
    static NameListResult list(std::vector<std::string> names) { return NameListResult(Kind::List, std::move(names)); }

    Kind kind() const { return kind_; }
    bool isList() const { return kind_ == Kind::List; }
    // Empty unless isList().
    const std::vector<std::string>& names() const { return names_; }

private:
    NameListResult(Kind kind, std::vector<std::string> names) : kind_(kind), names_(std::move(names)) {}
    Kind kind_;
    std::vector<std::string> names_;
};

// Reads one registry key at a time. Nothing here throws: failures become false, empty text or a
// failed listing. Names and text are Windows-1252.
class RegClass {
public:
    explicit RegClass(platform::Registry& registry) : registry_(registry) {}
    ~RegClass();
    RegClass(const RegClass&) = delete;
    RegClass& operator=(const RegClass&) = delete;

    NameListResult GetAllSubDirectories();
    NameListResult GetAllValues();
    // Display text of a value: REG_SZ its string, REG_BINARY its bytes in hex, any other type
    // "value_type=<n>"; empty when it cannot be read. An empty name reads the default value. The
    // text is cut after kMaxValueTextChars characters.
    // `type`, when given, receives the value's type, or stays as it was when the value cannot be read.
    std::string GetValue(const std::string& VarName, std::uint32_t* type = nullptr);
    // GetValue of the value at this position of GetAllValues' list, which listed it as VarName. A
    // name the code page cannot hold is listed with "?" and, looked up by name, leads to another
    // value or to none; by its position it is the value listed. Should the key have changed since,
    // so that another name stands there, the value is looked up by name.
    std::string GetValueAt(std::uint32_t index, const std::string& VarName, std::uint32_t* type = nullptr);
    static constexpr std::size_t kMaxValueTextChars = 32767;

    platform::HKEY RegistryRootKey() const { return rootKey_; }
    const std::string& SubDirectory() const { return subDirectory_; }

    bool OpenRegistry(platform::HKEY RtHKey, const std::string& SbDr);
    bool CloseRegistry();
    // What the last OpenRegistry got: ERROR_SUCCESS, the registry's own code (ERROR_FILE_NOT_FOUND
    // for a key that does not exist), ERROR_INVALID_HANDLE for root key 0, ERROR_GEN_FAILURE when
    // the open broke down. Callers tell a missing key from one they may not read by it.
    long LastError() const { return lastError_; }

private:
    // The display text of data that fetch(type, data, size) delivers as the registry calls do.
    template <typename Fetch>
    std::string valueText(Fetch fetch, std::uint32_t* typeRead = nullptr);

    platform::Registry& registry_;
    platform::HKEY rootKey_ = 0;
    std::string subDirectory_;
    platform::HKEY KeyHandle = 0;
    bool IsOpen = false;
    long lastError_ = platform::ERROR_SUCCESS;
};

}  // namespace korvalen
