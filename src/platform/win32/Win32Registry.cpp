/*
 * Reads the registry through advapi32, behind handles numbered by this class. open_ maps each
 * handed-out number to its native key: RegOpenKeyExA adds entries, native() turns a number back
 * into a native key (the two predefined roots aside), and RegCloseKey or the destructor releases
 * them. The enumeration and query calls check their pointers first, then copy the native lengths
 * and types into the caller's values.
 */
#include "platform/win32/Win32Registry.h"

#include "platform/win32/Win32Api.h"

#include <vector>

namespace korvalen::platform::win32 {

namespace {

// Any requested right outside this set makes RegOpenKeyExA refuse the open after the key has been
// found.
constexpr DWORD kReadableRights = KEY_READ | KEY_WOW64_64KEY | KEY_WOW64_32KEY | MAXIMUM_ALLOWED | GENERIC_READ;

::HKEY nativeKey(void* key) { return static_cast<::HKEY>(key); }

// The predefined roots. The headers' macros for them cast to "HKEY", which in this namespace is the
// interface's number, so they are spelt out: the sign-extended 32-bit values.
void* predefinedKey(std::uint32_t root) {
    // Sign extension puts the root number in a pointer-sized value: 0x80000002 becomes
    // 0xFFFFFFFF80000002 on 64-bit.
    return reinterpret_cast<void*>(static_cast<LONG_PTR>(static_cast<LONG>(root)));
}

}  // namespace

Win32Registry::~Win32Registry() {
    // Keys the caller never closed are released here.
    for (const auto& [handle, key] : open_) ::RegCloseKey(nativeKey(key));
}

void* Win32Registry::native(HKEY key) const {
    // The predefined roots are never stored in open_; an unknown number gives null, which callers
    // report as ERROR_INVALID_HANDLE.
    if (key == 0x80000002u || key == 0x80000001u) return predefinedKey(key);
    const auto it = open_.find(key);
    return it == open_.end() ? nullptr : it->second;
}

long Win32Registry::RegOpenKeyExA(HKEY root, const std::string& subKey, std::uint32_t options, std::uint32_t samDesired,
                                  HKEY* result) {
    // *result is set to 0 first, so any later failure leaves the caller with no handle.
    if (result == nullptr) return ERROR_INVALID_PARAMETER;
    *result = 0;
    void* parent = native(root);
    if (parent == nullptr) return ERROR_INVALID_HANDLE;
    // Only reading is ever granted; the native call still says first whether the key is there.
    const DWORD granted = (samDesired & (MAXIMUM_ALLOWED | GENERIC_READ)) != 0 ? KEY_READ : samDesired & KEY_READ;
    // The 64-bit or 32-bit registry view is passed on as requested.
    const DWORD view = samDesired & (KEY_WOW64_64KEY | KEY_WOW64_32KEY);
    ::HKEY key = nullptr;
    const LONG rc = ::RegOpenKeyExA(nativeKey(parent), subKey.c_str(), options, granted | view, &key);
    if (rc != ERROR_SUCCESS) return rc;
    // The refusal comes after the open, so a missing key reports the native error rather than
    // ERROR_ACCESS_DENIED.
    if ((samDesired & ~kReadableRights) != 0) {
        ::RegCloseKey(key);
        return ERROR_ACCESS_DENIED;
    }
    // Handles stay clear of 0 and of the predefined keys' range.
    while (true) {
        // Numbers wrap back to 0x1000 below 0x7FFFF000 and step by 4, skipping any still open:
        // after 0x7FFFEFFC, the next is 0x1000.
        if (nextHandle_ < 0x1000 || nextHandle_ >= 0x7FFFF000u) nextHandle_ = 0x1000;
        if (!open_.contains(nextHandle_)) break;
        nextHandle_ += 4;
    }
    *result = nextHandle_;
    open_.emplace(nextHandle_, key);
    nextHandle_ += 4;
    return ERROR_SUCCESS;
}

long Win32Registry::RegEnumValueA(HKEY key, std::uint32_t index, char* name, std::uint32_t* nameLength,
                                  std::uint32_t* type, std::uint8_t* data, std::uint32_t* dataLength) {
    void* open = native(key);
    if (open == nullptr) return ERROR_INVALID_HANDLE;
    if (name == nullptr || nameLength == nullptr || (data != nullptr && dataLength == nullptr)) {
        return ERROR_INVALID_PARAMETER;
    }
    DWORD nameSize = *nameLength;
    DWORD valueType = REG_NONE;
    DWORD dataSize = dataLength != nullptr ? *dataLength : 0;
    LONG rc = ::RegEnumValueA(nativeKey(open), index, name, &nameSize, nullptr, &valueType, data,
                              dataLength != nullptr ? &dataSize : nullptr);
    // Any result except ERROR_MORE_DATA is either returned as it is or copied out as a success.
    if (rc != ERROR_MORE_DATA) {
        if (rc != ERROR_SUCCESS) return rc;
        *nameLength = nameSize;
        if (type != nullptr) *type = valueType;
        if (dataLength != nullptr) *dataLength = dataSize;
        return rc;
    }
    // Too small, the name or the data: the native call does not say which, nor what the name needs.
    DWORD longest = 0;
    // This gives the longest value name in characters, without its NUL, so whole can hold any name
    // in this key.
    rc = ::RegQueryInfoKeyA(nativeKey(open), nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &longest,
                            nullptr, nullptr, nullptr);
    if (rc != ERROR_SUCCESS) return rc;
    std::vector<char> whole(longest + 1);
    nameSize = static_cast<DWORD>(whole.size());
    dataSize = 0;
    // With a null data buffer, the native call writes only the data size the value needs.
    rc = ::RegEnumValueA(nativeKey(open), index, whole.data(), &nameSize, nullptr, &valueType, nullptr, &dataSize);
    if (rc != ERROR_SUCCESS) return rc;
    if (dataLength != nullptr) *dataLength = dataSize;
    // The name also needs room for its NUL: a 4-character name in a 4-character buffer reports
    // ERROR_MORE_DATA with a length of 5.
    if (nameSize >= *nameLength) {
        *nameLength = nameSize + 1;
        return ERROR_MORE_DATA;
    }
    // The name fits and the data does not: the name and type are handed out, the data's size with them.
    std::copy(whole.begin(), whole.begin() + nameSize + 1, name);
    *nameLength = nameSize;
    if (type != nullptr) *type = valueType;
    return ERROR_MORE_DATA;
}

long Win32Registry::RegEnumKeyA(HKEY key, std::uint32_t index, char* name, std::uint32_t nameLength) {
    void* open = native(key);
    if (open == nullptr) return ERROR_INVALID_HANDLE;
    if (name == nullptr) return ERROR_INVALID_PARAMETER;
    return ::RegEnumKeyA(nativeKey(open), index, name, nameLength);
}

long Win32Registry::RegQueryValueExA(HKEY key, const std::string& valueName, std::uint32_t* type, std::uint8_t* data,
                                     std::uint32_t* dataLength) {
    void* open = native(key);
    if (open == nullptr) return ERROR_INVALID_HANDLE;
    if (data != nullptr && dataLength == nullptr) return ERROR_INVALID_PARAMETER;
    DWORD valueType = REG_NONE;
    DWORD dataSize = dataLength != nullptr ? *dataLength : 0;
    const LONG rc = ::RegQueryValueExA(nativeKey(open), valueName.c_str(), nullptr, &valueType, data,
                                       dataLength != nullptr ? &dataSize : nullptr);
    // On ERROR_MORE_DATA, the type and the needed size are still passed back.
    if (rc != ERROR_SUCCESS && rc != ERROR_MORE_DATA) return rc;
    if (type != nullptr) *type = valueType;
    if (dataLength != nullptr) *dataLength = dataSize;
    return rc;
}

long Win32Registry::RegCloseKey(HKEY key) {
    // Closing a predefined root succeeds without any native call.
    if (key == 0x80000002u || key == 0x80000001u) return ERROR_SUCCESS;
    const auto it = open_.find(key);
    if (it == open_.end()) return ERROR_INVALID_HANDLE;
    ::RegCloseKey(nativeKey(it->second));
    open_.erase(it);
    return ERROR_SUCCESS;
}

}  // namespace korvalen::platform::win32
