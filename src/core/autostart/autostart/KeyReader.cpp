/*
 * Reads registry keys and values through the program's Registry service and turns what it reads
 * into text. OpenKey closes only what it opened. enumValue and ReadValue grow their data buffers
 * as the registry asks. ReadKey gathers a key's values and subkey names with its open status and
 * its first listing error. The Value helpers then turn raw data into strings, numbers or hex, and
 * KeyErrorText turns an error code into a report line.
 */
#include "autostart/KeyReader.h"

#include <algorithm>
#include <array>
#include <cstdio>

namespace korvalen::autostart {
namespace {

using namespace platform;

// Longest value name the registry allows, with its NUL.
constexpr std::uint32_t kMaxValueName = 16384;
// Longest key name the registry allows, with its NUL.
constexpr std::uint32_t kMaxKeyName = 256;
// Data larger than this is no command: it is cut rather than allocated.
constexpr std::uint32_t kMaxData = 1u << 20;

// Opens on construction and closes on destruction only when the open succeeded; copying is deleted
// so a handle is never closed twice.
class OpenKey {
public:
    OpenKey(Registry& registry, HKEY root, const std::string& path, std::uint32_t access) : registry_(registry) {
        status_ = registry.RegOpenKeyExA(root, path, 0, access, &key_);
    }
    ~OpenKey() {
        if (status_ == ERROR_SUCCESS) registry_.RegCloseKey(key_);
    }
    OpenKey(const OpenKey&) = delete;
    OpenKey& operator=(const OpenKey&) = delete;
    long status() const { return status_; }
    HKEY key() const { return key_; }

private:
    Registry& registry_;
    HKEY key_ = 0;
    long status_;
};

// The value at `index`; the data buffer grows as the registry asks.
long enumValue(Registry& registry, HKEY key, std::uint32_t index, RegValue& out) {
    std::vector<char> name(kMaxValueName);
    std::string data(256, '\0');
    for (int attempt = 0; attempt < 4; ++attempt) {
        // Both lengths are in-out, so they are reset before every attempt.
        std::uint32_t nameLength = kMaxValueName;
        auto dataLength = static_cast<std::uint32_t>(data.size());
        std::uint32_t type = REG_NONE;
        const long rc = registry.RegEnumValueA(key, index, name.data(), &nameLength, &type,
                                               reinterpret_cast<std::uint8_t*>(data.data()), &dataLength);
        // The registry reported the size it needs: grow to it, capped at kMaxData, and retry. For
        // example, a 3000-byte value fails at 256 bytes, the buffer becomes 3000 bytes and the
        // second call succeeds. Once the buffer is at kMaxData, ERROR_MORE_DATA goes back to the
        // caller.
        if (rc == ERROR_MORE_DATA && dataLength > data.size() && data.size() < kMaxData) {
            data.resize(std::min(dataLength, kMaxData));
            continue;
        }
        if (rc != ERROR_SUCCESS) return rc;
        out.name.assign(name.data(), nameLength);
        out.type = type;
        data.resize(std::min<std::size_t>(dataLength, data.size()));
        out.data = std::move(data);
        return ERROR_SUCCESS;
    }
    // Four attempts without success end with ERROR_MORE_DATA.
    return ERROR_MORE_DATA;
}

// The text from position from up to the next NUL, or to the end when there is none.
std::string cString(const std::string& data, std::size_t from = 0) {
    const std::size_t end = data.find('\0', from);
    return data.substr(from, end == std::string::npos ? std::string::npos : end - from);
}

}  // namespace

KeyContent ReadKey(Registry& registry, HKEY root, const std::string& path, std::uint32_t access) {
    KeyContent content;
    try {
        const OpenKey key(registry, root, path, access);
        content.status = key.status();
        // A key that would not open leaves values and subkeys empty; the open status is all the
        // content carries.
        if (content.status != ERROR_SUCCESS) return content;
        for (std::uint32_t index = 0;; ++index) {
            RegValue value;
            const long rc = enumValue(registry, key.key(), index, value);
            // ERROR_NO_MORE_ITEMS is the normal end; any other error stops the listing but keeps
            // the values already read.
            if (rc == ERROR_NO_MORE_ITEMS) break;
            if (rc != ERROR_SUCCESS) {
                content.listingError = rc;
                break;
            }
            content.values.push_back(std::move(value));
        }
        std::array<char, kMaxKeyName> name{};
        for (std::uint32_t index = 0;; ++index) {
            const long rc = registry.RegEnumKeyA(key.key(), index, name.data(), kMaxKeyName);
            if (rc == ERROR_NO_MORE_ITEMS) break;
            if (rc != ERROR_SUCCESS) {
                // Only the first listing error is kept, so an error among values wins over one
                // among subkeys.
                if (content.listingError == ERROR_SUCCESS) content.listingError = rc;
                break;
            }
            content.subkeys.emplace_back(name.data());
        }
    } catch (...) {
        // A registry that throws is one that broke down: what was read stands.
        if (content.status == ERROR_SUCCESS) content.listingError = ERROR_GEN_FAILURE;
        else content.status = ERROR_GEN_FAILURE;
    }
    return content;
}

std::optional<RegValue> ReadValue(Registry& registry, HKEY root, const std::string& path, std::uint32_t access,
                                  const std::string& name) {
    try {
        const OpenKey key(registry, root, path, access);
        if (key.status() != ERROR_SUCCESS) return std::nullopt;
        RegValue value{name, REG_NONE, std::string(256, '\0')};
        // Same growth loop as enumValue; any failure, including four attempts without success,
        // gives nullopt.
        for (int attempt = 0; attempt < 4; ++attempt) {
            auto size = static_cast<std::uint32_t>(value.data.size());
            const long rc = registry.RegQueryValueExA(key.key(), name, &value.type,
                                                      reinterpret_cast<std::uint8_t*>(value.data.data()), &size);
            if (rc == ERROR_MORE_DATA && size > value.data.size() && value.data.size() < kMaxData) {
                value.data.resize(std::min(size, kMaxData));
                continue;
            }
            if (rc != ERROR_SUCCESS) return std::nullopt;
            value.data.resize(std::min<std::size_t>(size, value.data.size()));
            return value;
        }
    } catch (...) {
    }
    return std::nullopt;
}

bool KeyExists(Registry& registry, HKEY root, const std::string& path, std::uint32_t access) {
    try {
        // The temporary OpenKey closes the key again at the end of this statement.
        return OpenKey(registry, root, path, access).status() == ERROR_SUCCESS;
    } catch (...) {
        return false;
    }
}

std::vector<std::string> ValueStrings(const RegValue& value) {
    std::vector<std::string> out;
    if (value.type == REG_MULTI_SZ) {
        std::size_t at = 0;
        // MULTI_SZ data is split at each NUL and empty strings are dropped, so "a\0b\0\0" gives
        // {"a", "b"} and the closing double NUL adds nothing.
        while (at < value.data.size()) {
            std::string one = cString(value.data, at);
            at += one.size() + 1;
            if (!one.empty()) out.push_back(std::move(one));
        }
        return out;
    }
    if (value.type == REG_SZ || value.type == REG_EXPAND_SZ) {
        // A single string stops at its first NUL; an empty one gives an empty list, as every other
        // type does.
        if (std::string one = cString(value.data); !one.empty()) out.push_back(std::move(one));
    }
    return out;
}

std::optional<std::uint32_t> ValueNumber(const RegValue& value) {
    if (value.type != REG_DWORD || value.data.size() != 4) return std::nullopt;
    std::uint32_t n = 0;
    // Little-endian: the last byte is shifted in first, so bytes 02 01 00 00 give 0x0102, which is
    // 258.
    for (int k = 3; k >= 0; --k) n = (n << 8) | static_cast<unsigned char>(value.data[static_cast<std::size_t>(k)]);
    return n;
}

std::string ValueText(const RegValue& value, const std::string& separator) {
    switch (value.type) {
        case REG_SZ:
        case REG_EXPAND_SZ: return cString(value.data);
        case REG_MULTI_SZ: {
            std::string out;
            for (const auto& one : ValueStrings(value)) out += (out.empty() ? "" : separator) + one;
            return out;
        }
        case REG_DWORD:
            if (const auto n = ValueNumber(value)) return std::to_string(*n);
            break;
        case REG_QWORD:
            // A QWORD is read the same way, from exactly eight little-endian bytes.
            if (value.data.size() == 8) {
                std::uint64_t n = 0;
                for (int k = 7; k >= 0; --k) {
                    n = (n << 8) | static_cast<unsigned char>(value.data[static_cast<std::size_t>(k)]);
                }
                return std::to_string(n);
            }
            break;
        default: break;
    }
    // Every other case, including a DWORD or QWORD of the wrong size, is shown as comma-separated
    // hex bytes, e.g. 01 ab as "01,ab"; empty data gives an empty string.
    std::string hex;
    for (const char c : value.data) {
        char two[4];
        std::snprintf(two, sizeof two, "%02x", static_cast<unsigned char>(c));
        hex += (hex.empty() ? "" : ",") + std::string(two);
    }
    return hex;
}

std::string KeyErrorText(long error) {
    switch (error) {
        case ERROR_ACCESS_DENIED: return "access is denied: administrator rights are needed to read it";
        case ERROR_REGISTRY_CORRUPT: return "the registry hive holding it is damaged";
        default: return "it cannot be read (error " + std::to_string(error) + ")";
    }
}

}  // namespace korvalen::autostart
