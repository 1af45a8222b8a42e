#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "platform/Registry.h"

namespace korvalen::platform::win32 {

// The registry over advapi32, for reading only: keys are opened with KEY_READ at most, and a
// request for more is refused with ERROR_ACCESS_DENIED, as the Linux registry does. Handles are the
// interface's 32-bit numbers, each standing for one open native key. Where the native calls leave
// a result unsaid (the size a value's name needs), it is found out, so the buffer rules are the
// interface's.
class Win32Registry : public Registry {
public:
    Win32Registry() = default;
    Win32Registry(const Win32Registry&) = delete;
    Win32Registry& operator=(const Win32Registry&) = delete;
    ~Win32Registry() override;

    long RegOpenKeyExA(HKEY root, const std::string& subKey, std::uint32_t options, std::uint32_t samDesired,
                       HKEY* result) override;
    long RegEnumValueA(HKEY key, std::uint32_t index, char* name, std::uint32_t* nameLength, std::uint32_t* type,
                       std::uint8_t* data, std::uint32_t* dataLength) override;
    long RegEnumKeyA(HKEY key, std::uint32_t index, char* name, std::uint32_t nameLength) override;
    long RegQueryValueExA(HKEY key, const std::string& valueName, std::uint32_t* type, std::uint8_t* data,
                          std::uint32_t* dataLength) override;
    long RegCloseKey(HKEY key) override;

private:
    // The native key behind a handle (void* stands for the native HKEY); null when it is none.
    void* native(HKEY key) const;

    std::map<HKEY, void*> open_;
    HKEY nextHandle_ = 0x1000;
};

}  // namespace korvalen::platform::win32
