#include "registry/RegClass.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace korvalen {
namespace {

using namespace platform;

// Value names reach 16,383 characters; the buffer holds that and the NUL, so no name is cut off.
constexpr std::size_t kValueNameChars = 16384;
// Key names reach 255 characters.
constexpr std::size_t kKeyNameChars = 256;
constexpr std::size_t kFirstDataBuffer = 256;
// A registry that keeps asking for more while the buffer grows is broken, not busy.
constexpr int kMaxRegrowths = 32;
constexpr std::size_t kMaxNameBuffer = std::size_t{1} << 24;

std::string upToNul(const char* text, std::size_t size) { return std::string(text, strnlen(text, size)); }

// Lists names by index until the registry says there are no more, growing the name buffer
// whenever it reports more data (to the size it needs, or twice the size when it does not say).
template <typename Enumerate>
NameListResult enumerateNames(std::size_t firstSize, Enumerate enumerate) {
    try {
        std::vector<std::string> names;
        std::vector<char> name(firstSize);
        int regrowths = 0;
        for (std::uint32_t index = 0;;) {
            std::size_t needed = 0;
            const long rc = enumerate(index, name, needed);
            if (rc == ERROR_MORE_DATA) {
                const std::size_t next = needed > name.size() ? needed : name.size() * 2;
                if (++regrowths > kMaxRegrowths || next > kMaxNameBuffer) return NameListResult::failed();
                name.resize(next);
                continue;
            }
            if (rc != ERROR_SUCCESS) return NameListResult::list(std::move(names));
            regrowths = 0;
            names.push_back(upToNul(name.data(), name.size()));
            if (++index == 0) return NameListResult::failed();
        }
    } catch (...) {
        return NameListResult::failed();
    }
}

}  // namespace

RegClass::~RegClass() {
    if (KeyHandle == 0) return;
    try {
        registry_.RegCloseKey(KeyHandle);
    } catch (...) {
        // Nothing can be done about a key that will not close while the object goes away.
    }
}

bool RegClass::OpenRegistry(HKEY RtHKey, const std::string& SbDr) {
    if (RtHKey == 0) {
        IsOpen = false;
        lastError_ = ERROR_INVALID_HANDLE;
        return false;
    }
    try {
        rootKey_ = RtHKey;
        subDirectory_ = SbDr;
        // Also a key left behind by an open with root key 0: overwriting its handle would leak it.
        if (KeyHandle != 0) CloseRegistry();
        IsOpen = false;
        // Reading is all this class does; asking for more fails for ordinary accounts.
        HKEY handle = 0;
        lastError_ = registry_.RegOpenKeyExA(RtHKey, SbDr, 0, KEY_READ, &handle);
        if (lastError_ != ERROR_SUCCESS) return false;
        KeyHandle = handle;
        IsOpen = true;
        return true;
    } catch (...) {
        IsOpen = false;
        lastError_ = ERROR_GEN_FAILURE;
        return false;
    }
}

bool RegClass::CloseRegistry() {
    try {
        if (registry_.RegCloseKey(KeyHandle) != ERROR_SUCCESS) return false;
    } catch (...) {
        return false;
    }
    IsOpen = false;
    KeyHandle = 0;
    return true;
}

NameListResult RegClass::GetAllValues() {
    if (!IsOpen) return NameListResult::notOpen();
    return enumerateNames(kValueNameChars, [this](std::uint32_t index, std::vector<char>& name, std::size_t& needed) {
        auto length = static_cast<std::uint32_t>(name.size());
        // Only the names are asked for, so no value's data can cut the listing short.
        const long rc = registry_.RegEnumValueA(KeyHandle, index, name.data(), &length, nullptr, nullptr, nullptr);
        needed = length;
        return rc;
    });
}

NameListResult RegClass::GetAllSubDirectories() {
    if (!IsOpen) return NameListResult::notOpen();
    return enumerateNames(kKeyNameChars, [this](std::uint32_t index, std::vector<char>& name, std::size_t& needed) {
        needed = 0;  // the call does not say how much it needs
        return registry_.RegEnumKeyA(KeyHandle, index, name.data(), static_cast<std::uint32_t>(name.size()));
    });
}

std::string RegClass::GetValue(const std::string& VarName, std::uint32_t* type) {
    if (!IsOpen) return {};
    return valueText(
        [&](std::uint32_t& valueType, std::vector<std::uint8_t>& data, std::uint32_t& size) {
            return registry_.RegQueryValueExA(KeyHandle, VarName, &valueType, data.data(), &size);
        },
        type);
}

std::string RegClass::GetValueAt(std::uint32_t index, const std::string& VarName, std::uint32_t* type) {
    if (!IsOpen) return {};
    bool listedThere = true;
    std::string text;
    try {
        std::vector<char> name(kValueNameChars);
        text = valueText(
            [&](std::uint32_t& valueType, std::vector<std::uint8_t>& data, std::uint32_t& size) {
                auto length = static_cast<std::uint32_t>(name.size());
                const long rc =
                    registry_.RegEnumValueA(KeyHandle, index, name.data(), &length, &valueType, data.data(), &size);
                if (rc == ERROR_SUCCESS || rc == ERROR_MORE_DATA) {
                    listedThere = length < name.size() && upToNul(name.data(), name.size()) == VarName;
                } else {
                    listedThere = false;
                }
                return listedThere ? rc : ERROR_FILE_NOT_FOUND;
            },
            type);
    } catch (...) {
        return {};
    }
    // The key changed since it was listed: another value, or none, stands at that position now.
    return listedThere ? text : GetValue(VarName, type);
}

template <typename Fetch>
std::string RegClass::valueText(Fetch fetch, std::uint32_t* typeRead) {
    try {
        std::vector<std::uint8_t> data(kFirstDataBuffer);
        std::uint32_t type = 0;
        std::uint32_t size = 0;
        for (int attempt = 0;; ++attempt) {
            size = static_cast<std::uint32_t>(data.size());
            const long rc = fetch(type, data, size);
            // The data may grow between the calls; every round asks for the size just reported.
            if (rc == ERROR_MORE_DATA && attempt < kMaxRegrowths) {
                data.resize(std::max<std::size_t>(size, data.size() * 2));
                continue;
            }
            if (rc != ERROR_SUCCESS || size > data.size()) return {};
            break;
        }
        if (typeRead != nullptr) *typeRead = type;
        // Only the part of the data that can show is turned into text, however long the value.
        switch (type) {
            case REG_SZ:
                // The string ends at its NUL; data stored without one is taken whole.
                return upToNul(reinterpret_cast<const char*>(data.data()),
                               std::min<std::size_t>(size, kMaxValueTextChars));
            case REG_BINARY: {
                static constexpr char kHex[] = "0123456789ABCDEF";
                const std::size_t shown = std::min<std::size_t>(size, (kMaxValueTextChars + 2) / 3);
                std::string text;
                text.reserve(shown * 3);
                for (std::size_t k = 0; k < shown; ++k) {
                    text += kHex[data[k] >> 4];
                    text += kHex[data[k] & 0x0F];
                    text += ' ';
                }
                if (text.size() > kMaxValueTextChars) text.resize(kMaxValueTextChars);
                return text;
            }
            default: return "value_type=" + std::to_string(type);
        }
    } catch (...) {
        return {};
    }
}

}  // namespace korvalen
