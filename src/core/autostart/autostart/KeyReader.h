#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/Registry.h"

namespace korvalen::autostart {

// Registry views an open asks for: the machine's own (64-bit) one, or the one 32-bit programs see.
constexpr std::uint32_t kView64 = platform::KEY_READ | platform::KEY_WOW64_64KEY;
constexpr std::uint32_t kView32 = platform::KEY_READ | platform::KEY_WOW64_32KEY;

struct RegValue {
    std::string name;
    std::uint32_t type = platform::REG_NONE;
    std::string data;  // the bytes as the "A" calls hand them out
};

// What one key held. `status` is the open's result (ERROR_SUCCESS, ERROR_FILE_NOT_FOUND,
// ERROR_ACCESS_DENIED, ERROR_REGISTRY_CORRUPT, ...); `listingError` is not ERROR_SUCCESS when a
// listing broke down part way: what came before it is kept.
struct KeyContent {
    long status = platform::ERROR_SUCCESS;
    long listingError = platform::ERROR_SUCCESS;
    std::vector<RegValue> values;
    std::vector<std::string> subkeys;
};

// Reads a key whole (its values with their data, the names of its subkeys) and closes it. Never throws.
KeyContent ReadKey(platform::Registry& registry, platform::HKEY root, const std::string& path, std::uint32_t access);

// One value of a key; nullopt when the key or the value cannot be read.
std::optional<RegValue> ReadValue(platform::Registry& registry, platform::HKEY root, const std::string& path,
                                  std::uint32_t access, const std::string& name);

// Whether the key opens.
bool KeyExists(platform::Registry& registry, platform::HKEY root, const std::string& path, std::uint32_t access);

// A value's data as text: strings up to their NUL, the strings of a REG_MULTI_SZ joined by
// `separator`, numbers in decimal, anything else in hex bytes.
std::string ValueText(const RegValue& value, const std::string& separator = " ");
// The strings of a REG_MULTI_SZ (or the one string of any other string type); empty ones left out.
std::vector<std::string> ValueStrings(const RegValue& value);
// A REG_DWORD's number; nullopt for any other type or size.
std::optional<std::uint32_t> ValueNumber(const RegValue& value);

// One line saying why a key could not be read, from a registry call's result.
std::string KeyErrorText(long error);

}  // namespace korvalen::autostart
