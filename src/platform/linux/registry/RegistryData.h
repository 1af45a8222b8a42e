#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Registry.h"
#include "platform/linux/registry/HiveParser.h"

// The buffer rules every registry over hive files shares, so that each hands out data alike.
namespace korvalen::platform::hive {

// Rights a read-only registry can grant; anything else asks to change it.
constexpr std::uint32_t kReadableRights = KEY_READ | KEY_WOW64_64KEY | KEY_WOW64_32KEY | MAXIMUM_ALLOWED | GENERIC_READ;

// The rights granted for `samDesired`, nullopt when it asks for more than reading.
inline std::optional<std::uint32_t> grantedReadRights(std::uint32_t samDesired) {
    if ((samDesired & ~kReadableRights) != 0) return std::nullopt;
    return (samDesired & (MAXIMUM_ALLOWED | GENERIC_READ)) != 0 ? KEY_READ : samDesired & KEY_READ;
}

std::uint32_t clampSize(std::size_t n);

// A key path split at its backslashes; empty components (a doubled or trailing backslash) are
// passed over, as Windows does.
std::vector<std::u16string> splitKeyPath(std::u16string_view path);

// The size of a value's data as the "A" calls hand it out: strings in Windows-1252, everything
// else as stored.
std::size_t ansiDataSize(const Value& v);

// Hands a value's data out with the buffer rules of the calls: no buffer, only the size; a buffer
// too small, the size needed and ERROR_MORE_DATA. Strings are converted straight into the buffer,
// and only once it is known to be large enough.
long deliverData(const Value& v, std::uint8_t* data, std::uint32_t* dataLength);

}  // namespace korvalen::platform::hive
