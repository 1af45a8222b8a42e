#pragma once

#include <cstdint>
#include <string>

namespace korvalen::platform {

// Shaped like the ANSI registry calls: same return codes, same buffer-size rules. Names and data
// are Windows-1252.
using HKEY = std::uint32_t;

constexpr HKEY HKEY_CURRENT_USER = 0x80000001u;
constexpr HKEY HKEY_LOCAL_MACHINE = 0x80000002u;

constexpr long ERROR_SUCCESS = 0;
constexpr long ERROR_FILE_NOT_FOUND = 2;
constexpr long ERROR_ACCESS_DENIED = 5;
constexpr long ERROR_INVALID_HANDLE = 6;
constexpr long ERROR_GEN_FAILURE = 31;
constexpr long ERROR_INVALID_PARAMETER = 87;
constexpr long ERROR_MORE_DATA = 234;
constexpr long ERROR_NO_MORE_ITEMS = 259;
constexpr long ERROR_REGISTRY_CORRUPT = 1015;

constexpr std::uint32_t KEY_QUERY_VALUE = 0x0001u;
constexpr std::uint32_t KEY_SET_VALUE = 0x0002u;
constexpr std::uint32_t KEY_ENUMERATE_SUB_KEYS = 0x0008u;
constexpr std::uint32_t KEY_WOW64_64KEY = 0x0100u;
constexpr std::uint32_t KEY_WOW64_32KEY = 0x0200u;
constexpr std::uint32_t KEY_READ = 0x20019u;
constexpr std::uint32_t KEY_ALL_ACCESS = 0xF003Fu;
constexpr std::uint32_t MAXIMUM_ALLOWED = 0x02000000u;
constexpr std::uint32_t GENERIC_READ = 0x80000000u;

// RegOpenKeyExA option: open a symbolic link key itself instead of its target.
constexpr std::uint32_t REG_OPTION_OPEN_LINK = 0x0008u;

constexpr std::uint32_t REG_NONE = 0;
constexpr std::uint32_t REG_SZ = 1;
constexpr std::uint32_t REG_EXPAND_SZ = 2;
constexpr std::uint32_t REG_BINARY = 3;
constexpr std::uint32_t REG_DWORD = 4;
constexpr std::uint32_t REG_LINK = 6;
constexpr std::uint32_t REG_MULTI_SZ = 7;
constexpr std::uint32_t REG_QWORD = 11;

class Registry {
public:
    virtual ~Registry() = default;

    virtual long RegOpenKeyExA(HKEY root, const std::string& subKey, std::uint32_t options, std::uint32_t samDesired,
                               HKEY* result) = 0;
    // nameLength: in, the buffer's size in characters with the NUL; out, the name's length
    // without it. data may be null (then dataLength may be null too). On ERROR_MORE_DATA,
    // nameLength holds the size the name needs (with its NUL) when the name did not fit, and
    // dataLength the bytes the data needs.
    virtual long RegEnumValueA(HKEY key, std::uint32_t index, char* name, std::uint32_t* nameLength,
                               std::uint32_t* type, std::uint8_t* data, std::uint32_t* dataLength) = 0;
    virtual long RegEnumKeyA(HKEY key, std::uint32_t index, char* name, std::uint32_t nameLength) = 0;
    virtual long RegQueryValueExA(HKEY key, const std::string& valueName, std::uint32_t* type, std::uint8_t* data,
                                  std::uint32_t* dataLength) = 0;
    virtual long RegCloseKey(HKEY key) = 0;
};

}  // namespace korvalen::platform
