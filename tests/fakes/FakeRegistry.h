#pragma once

#include "platform/Registry.h"

namespace korvalen::fakes {

// A registry with no keys: every open fails with ERROR_FILE_NOT_FOUND.
class FakeRegistry : public platform::Registry {
public:
    long RegOpenKeyExA(platform::HKEY, const std::string&, std::uint32_t, std::uint32_t, platform::HKEY*) override {
        return platform::ERROR_FILE_NOT_FOUND;
    }
    long RegEnumValueA(platform::HKEY, std::uint32_t, char*, std::uint32_t*, std::uint32_t*, std::uint8_t*,
                       std::uint32_t*) override {
        return platform::ERROR_INVALID_HANDLE;
    }
    long RegEnumKeyA(platform::HKEY, std::uint32_t, char*, std::uint32_t) override { return platform::ERROR_INVALID_HANDLE; }
    long RegQueryValueExA(platform::HKEY, const std::string&, std::uint32_t*, std::uint8_t*, std::uint32_t*) override {
        return platform::ERROR_INVALID_HANDLE;
    }
    long RegCloseKey(platform::HKEY) override { return platform::ERROR_INVALID_HANDLE; }
};

}  // namespace korvalen::fakes
