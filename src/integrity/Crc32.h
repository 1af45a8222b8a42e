#pragma once

#include <cstddef>
#include <cstdint>

namespace korvalen::crc32 {

// Advances a reflected CRC-32 register (polynomial 0xEDB88320) over the bytes; no initial or final
// complement here: the caller keeps the register.
std::uint32_t update(std::uint32_t reg, const std::uint8_t* data, std::size_t size);

// The byte-at-a-time table loop, kept as the reference every faster path is checked against.
std::uint32_t updateBytewise(std::uint32_t reg, const std::uint8_t* data, std::size_t size);

}  // namespace korvalen::crc32
