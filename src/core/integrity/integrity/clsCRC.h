#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace korvalen {

class FileChannels;

// CRC-32/ISO-HDLC and CRC-16/XMODEM over byte buffers, text and files. One algorithm is selected at
// a time; each keeps its own running register, so data can be fed in pieces.
class clsCRC {
public:
    clsCRC();

    // Feed bytes into the selected register; the result is Value() afterwards.
    std::int32_t AddBytes(std::span<const std::uint8_t> bytes);
    // Text is Windows-1252, one byte per character, so its bytes are fed as they are.
    std::int32_t AddString(std::string_view text);

    // 0 selects CRC-16, any other value CRC-32; always clears both registers.
    void Algorithm(std::int32_t newValue);
    // -1 for CRC-32, 0 for CRC-16.
    std::int32_t Algorithm() const { return crc32Selected_ ? -1 : 0; }

    std::int32_t CalculateBytes(std::span<const std::uint8_t> bytes);
    std::int32_t CalculateString(std::string_view text);
    // nullopt for an empty file (the registers are left alone). A missing or unreadable file
    // raises the file system's RuntimeError, also leaving the registers alone. The file is read in
    // bounded pieces, so memory stays flat however large it is.
    std::optional<std::int32_t> CalculateFile(FileChannels& channels, const std::string& filename);

    // CRC-32: the complement of the register; CRC-16: the register's low 16 bits.
    std::int32_t Value() const;
    // Stores the number in the selected register unchanged. Throws RuntimeError(kOverflow) when
    // it is not a whole number in the signed 32-bit range after rounding.
    void Value(double newValue);

    void Clear();

private:
    void prepareCrc16();

    bool crc32Selected_ = true;
    std::int32_t crc16Register_ = 0;
    bool crc16Ready_ = false;
    std::array<std::uint32_t, 256> crc16Table_{};
    std::uint32_t crc32Register_ = 0xFFFFFFFFu;
};

}  // namespace korvalen
