#pragma once

#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/Registry.h"
#include "text/Text.h"

namespace korvalen::fakes {

// An in-memory registry with the calls' return codes and buffer rules. A default-constructed one
// has no keys: every open below a root key fails with ERROR_FILE_NOT_FOUND. Key and value names
// are matched without regard to letter case; listings follow the order of creation. Every call is
// recorded; faults can be staged. The registry views are those of a 64-bit Windows: KEY_WOW64_32KEY
// opens HKEY_LOCAL_MACHINE\Software\... under Software\Wow6432Node.
class FakeRegistry : public platform::Registry {
public:
    struct Value {
        std::string name;
        std::uint32_t type = platform::REG_NONE;
        std::vector<std::uint8_t> data;
    };
    struct Call {
        std::string function;  // "RegOpenKeyExA", "RegEnumValueA", ...
        platform::HKEY key = 0;
        std::string argument;      // the subkey or value name, where the call has one
        std::uint32_t access = 0;  // RegOpenKeyExA's samDesired
    };

    std::vector<Call> calls;
    // Every handle RegOpenKeyExA handed out, in order.
    std::vector<platform::HKEY> issued;
    // Rights an open may ask for; asking for more fails with ERROR_ACCESS_DENIED, as for an
    // ordinary account under HKEY_LOCAL_MACHINE.
    std::uint32_t grantableAccess = platform::KEY_READ;
    // When not ERROR_SUCCESS, RegCloseKey returns it and the handle stays open.
    long closeResult = platform::ERROR_SUCCESS;
    // Runs at the start of every call; throwing from it stands for an unexpected error.
    std::function<void(const Call&)> onCall;
    // Keys ("HKLM\\path" or "HKCU\\path", any letter case) whose open fails with the error given,
    // once the key is found: ERROR_ACCESS_DENIED for a key of the administrators.
    std::map<std::string, long> openFailures;
    // Keys whose listings break down with ERROR_REGISTRY_CORRUPT after this many values, and
    // after this many subkeys: a damaged hive.
    std::map<std::string, std::uint32_t> damagedAfter;

    void addKey(platform::HKEY root, const std::string& path) { keyAt(root, path, true); }
    void setValue(platform::HKEY root, const std::string& path, const std::string& name, std::uint32_t type,
                  std::vector<std::uint8_t> data) {
        Key& k = *keyAt(root, path, true);
        const auto [it, added] = k.valueIndex.emplace(text::toUpper(name), k.values.size());
        if (!added) {
            k.values[it->second].type = type;
            k.values[it->second].data = std::move(data);
            return;
        }
        k.values.push_back({name, type, std::move(data)});
    }
    // The values after it move up one position, as in a real key.
    void removeValue(platform::HKEY root, const std::string& path, const std::string& name) {
        Key& k = *keyAt(root, path, true);
        const auto it = k.valueIndex.find(text::toUpper(name));
        if (it == k.valueIndex.end()) return;
        k.values.erase(k.values.begin() + static_cast<std::ptrdiff_t>(it->second));
        k.valueIndex.clear();
        for (std::size_t i = 0; i < k.values.size(); ++i) k.valueIndex.emplace(text::toUpper(k.values[i].name), i);
    }
    // The string with its NUL, as the registry stores it.
    void setString(platform::HKEY root, const std::string& path, const std::string& name, const std::string& text,
                   std::uint32_t type = platform::REG_SZ) {
        std::vector<std::uint8_t> data(text.begin(), text.end());
        data.push_back(0);
        setValue(root, path, name, type, std::move(data));
    }
    void setDword(platform::HKEY root, const std::string& path, const std::string& name, std::uint32_t n) {
        setValue(root, path, name, platform::REG_DWORD,
                 {static_cast<std::uint8_t>(n), static_cast<std::uint8_t>(n >> 8), static_cast<std::uint8_t>(n >> 16),
                  static_cast<std::uint8_t>(n >> 24)});
    }

    std::size_t openHandles() const { return handles_.size(); }
    std::size_t countCalls(const std::string& function) const {
        std::size_t n = 0;
        for (const auto& c : calls) n += c.function == function ? 1 : 0;
        return n;
    }

    long RegOpenKeyExA(platform::HKEY root, const std::string& subKey, std::uint32_t, std::uint32_t samDesired,
                       platform::HKEY* result) override {
        record({"RegOpenKeyExA", root, subKey, samDesired});
        if (result == nullptr) return platform::ERROR_INVALID_PARAMETER;
        *result = 0;
        Key* base = resolve(root);
        if (base == nullptr) return platform::ERROR_INVALID_HANDLE;
        std::string path = subKey;
        const std::string upper = text::toUpper(subKey);
        if ((samDesired & platform::KEY_WOW64_32KEY) != 0 && root == platform::HKEY_LOCAL_MACHINE &&
            upper.starts_with("SOFTWARE\\") && !upper.starts_with("SOFTWARE\\WOW6432NODE")) {
            path = "Software\\Wow6432Node\\" + subKey.substr(9);
        }
        samDesired &= ~(platform::KEY_WOW64_32KEY | platform::KEY_WOW64_64KEY);
        Key* k = walk(base, path, false);
        if (k == nullptr) return platform::ERROR_FILE_NOT_FOUND;
        if (const auto failure = staged(openFailures, *k)) return *failure;
        if ((samDesired & ~grantableAccess) != 0) return platform::ERROR_ACCESS_DENIED;
        const platform::HKEY handle = nextHandle_;
        nextHandle_ += 4;
        handles_[handle] = k;
        issued.push_back(handle);
        *result = handle;
        return platform::ERROR_SUCCESS;
    }

    long RegEnumValueA(platform::HKEY key, std::uint32_t index, char* name, std::uint32_t* nameLength,
                       std::uint32_t* type, std::uint8_t* data, std::uint32_t* dataLength) override {
        record({"RegEnumValueA", key, std::to_string(index), 0});
        const Key* k = resolve(key);
        if (k == nullptr) return platform::ERROR_INVALID_HANDLE;
        if (name == nullptr || nameLength == nullptr || (data != nullptr && dataLength == nullptr)) {
            return platform::ERROR_INVALID_PARAMETER;
        }
        if (const auto after = staged(damagedAfter, *k); after && index >= *after) {
            return platform::ERROR_REGISTRY_CORRUPT;
        }
        if (index >= k->values.size()) return platform::ERROR_NO_MORE_ITEMS;
        const Value& v = k->values[index];
        const auto dataSize = static_cast<std::uint32_t>(v.data.size());
        if (v.name.size() >= *nameLength) {
            *nameLength = static_cast<std::uint32_t>(v.name.size() + 1);
            if (dataLength != nullptr) *dataLength = dataSize;
            return platform::ERROR_MORE_DATA;
        }
        std::memcpy(name, v.name.c_str(), v.name.size() + 1);
        *nameLength = static_cast<std::uint32_t>(v.name.size());
        return copyData(v, type, data, dataLength);
    }

    long RegEnumKeyA(platform::HKEY key, std::uint32_t index, char* name, std::uint32_t nameLength) override {
        record({"RegEnumKeyA", key, std::to_string(index), 0});
        const Key* k = resolve(key);
        if (k == nullptr) return platform::ERROR_INVALID_HANDLE;
        if (name == nullptr) return platform::ERROR_INVALID_PARAMETER;
        if (const auto after = staged(damagedAfter, *k); after && index >= *after) {
            return platform::ERROR_REGISTRY_CORRUPT;
        }
        if (index >= k->subkeys.size()) return platform::ERROR_NO_MORE_ITEMS;
        const std::string& sub = k->subkeys[index]->name;
        if (sub.size() >= nameLength) return platform::ERROR_MORE_DATA;
        std::memcpy(name, sub.c_str(), sub.size() + 1);
        return platform::ERROR_SUCCESS;
    }

    long RegQueryValueExA(platform::HKEY key, const std::string& valueName, std::uint32_t* type, std::uint8_t* data,
                          std::uint32_t* dataLength) override {
        record({"RegQueryValueExA", key, valueName, 0});
        const Key* k = resolve(key);
        if (k == nullptr) return platform::ERROR_INVALID_HANDLE;
        if (data != nullptr && dataLength == nullptr) return platform::ERROR_INVALID_PARAMETER;
        if (const auto it = k->valueIndex.find(text::toUpper(valueName)); it != k->valueIndex.end()) {
            return copyData(k->values[it->second], type, data, dataLength);
        }
        return platform::ERROR_FILE_NOT_FOUND;
    }

    long RegCloseKey(platform::HKEY key) override {
        record({"RegCloseKey", key, {}, 0});
        if (key == platform::HKEY_LOCAL_MACHINE || key == platform::HKEY_CURRENT_USER) {
            return platform::ERROR_SUCCESS;
        }
        if (closeResult != platform::ERROR_SUCCESS) return closeResult;
        return handles_.erase(key) == 1 ? platform::ERROR_SUCCESS : platform::ERROR_INVALID_HANDLE;
    }

private:
    // Type and data of a value with the buffer rules of the registry calls.
    static long copyData(const Value& v, std::uint32_t* type, std::uint8_t* data, std::uint32_t* dataLength) {
        const auto dataSize = static_cast<std::uint32_t>(v.data.size());
        if (type != nullptr) *type = v.type;
        if (dataLength == nullptr) return platform::ERROR_SUCCESS;
        if (data != nullptr && dataSize > *dataLength) {
            *dataLength = dataSize;
            return platform::ERROR_MORE_DATA;
        }
        if (data != nullptr && dataSize > 0) std::memcpy(data, v.data.data(), dataSize);
        *dataLength = dataSize;
        return platform::ERROR_SUCCESS;
    }

    struct Key {
        std::string name;
        std::string path;  // upper case, from the root's short name: "HKLM\\SOFTWARE\\..."
        std::vector<Key*> subkeys;
        std::vector<Value> values;
        std::map<std::string, std::size_t> valueIndex;  // upper-case name -> position
        std::map<std::string, Key*> subkeyIndex;        // upper-case name -> key
    };

    void record(const Call& call) {
        calls.push_back(call);
        if (onCall) onCall(calls.back());
    }

    Key* resolve(platform::HKEY key) {
        if (key == platform::HKEY_LOCAL_MACHINE) return &machine_;
        if (key == platform::HKEY_CURRENT_USER) return &user_;
        const auto it = handles_.find(key);
        return it == handles_.end() ? nullptr : it->second;
    }

    Key* walk(Key* k, const std::string& path, bool create) {
        std::size_t start = 0;
        while (k != nullptr && start <= path.size()) {
            std::size_t sep = path.find('\\', start);
            if (sep == std::string::npos) sep = path.size();
            if (sep > start) {
                const std::string part = path.substr(start, sep - start);
                const std::string upper = text::toUpper(part);
                const auto found = k->subkeyIndex.find(upper);
                Key* next = found == k->subkeyIndex.end() ? nullptr : found->second;
                if (next == nullptr && create) {
                    storage_.push_back(std::make_unique<Key>());
                    next = storage_.back().get();
                    next->name = part;
                    next->path = k->path + "\\" + upper;
                    k->subkeys.push_back(next);
                    k->subkeyIndex.emplace(upper, next);
                }
                k = next;
            }
            start = sep + 1;
        }
        return k;
    }

    template <typename T>
    static std::optional<T> staged(const std::map<std::string, T>& faults, const Key& k) {
        for (const auto& [path, fault] : faults) {
            if (text::toUpper(path) == k.path) return fault;
        }
        return std::nullopt;
    }

    Key* keyAt(platform::HKEY root, const std::string& path, bool create) { return walk(resolve(root), path, create); }

    Key machine_{"", "HKLM", {}, {}, {}, {}};
    Key user_{"", "HKCU", {}, {}, {}, {}};
    std::vector<std::unique_ptr<Key>> storage_;
    std::map<platform::HKEY, Key*> handles_;
    platform::HKEY nextHandle_ = 0x100;
};

}  // namespace korvalen::fakes
