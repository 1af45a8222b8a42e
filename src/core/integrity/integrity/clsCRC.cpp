/*
 * Computes CRC-32 or CRC-16 checksums over buffers, text and files, keeping one running register
 * per algorithm. Algorithm picks which register AddBytes, CalculateFile and Value work on, and
 * builds the CRC-16 table the first time CRC-16 is chosen. The Calculate methods clear first and
 * then feed. The Add methods keep adding to whatever the register already holds.
 */
#include "integrity/clsCRC.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "app/FileChannels.h"
#include "integrity/Crc32.h"
#include "platform/RuntimeError.h"

namespace korvalen {

// Going through Algorithm rather than relying on field defaults also clears both registers, so a
// fresh instance reports Value() as ~0xFFFFFFFF, which is 0.
clsCRC::clsCRC() { Algorithm(1); }

namespace {

// The CRC-16 register is kept in the low 16 bits; a register set through Value may hold more, and
// only its bits 8..15 and 0..7 take part, as the table step reads them.
std::uint32_t updateCrc16(std::uint32_t reg, const std::uint32_t* table, const std::uint8_t* data, std::size_t size) {
    for (std::size_t i = 0; i < size; ++i) {
        // The incoming byte is combined with the register's high byte to pick a table entry; for
        // register 0x1234 and byte 0x56 the index is 0x56 ^ 0x12 = 0x44, and the new register is
        // 0x3400 ^ table[0x44].
        const std::uint32_t index = data[i] ^ ((reg >> 8) & 0xFFu);
        reg = ((reg & 0xFFu) << 8) ^ (table[index] & 0xFFFFu);
    }
    return reg & 0xFFFFu;
}

}  // namespace

std::int32_t clsCRC::AddBytes(std::span<const std::uint8_t> bytes) {
    // An empty span leaves the register as it is and only reports it.
    if (bytes.empty()) return Value();
    if (crc32Selected_) {
        crc32Register_ = crc32::update(crc32Register_, bytes.data(), bytes.size());
    } else {
        crc16Register_ = static_cast<std::int32_t>(
            updateCrc16(static_cast<std::uint32_t>(crc16Register_), crc16Table_.data(), bytes.data(), bytes.size()));
    }
    return Value();
}

std::int32_t clsCRC::AddString(std::string_view text) {
    return AddBytes({reinterpret_cast<const std::uint8_t*>(text.data()), text.size()});
}

void clsCRC::Algorithm(std::int32_t newValue) {
    crc32Selected_ = newValue != 0;
    // The table is built only on the first switch to CRC-16; later switches reuse it.
    if (!crc32Selected_ && !crc16Ready_) prepareCrc16();
    Clear();
}

std::int32_t clsCRC::CalculateBytes(std::span<const std::uint8_t> bytes) {
    Clear();
    return AddBytes(bytes);
}

std::int32_t clsCRC::CalculateString(std::string_view text) {
    Clear();
    return AddString(text);
}

std::optional<std::int32_t> clsCRC::CalculateFile(FileChannels& channels, const std::string& filename) {
    const int channel = channels.freeFile();
    channels.open(channel, filename, platform::OpenMode::BinaryRead);
    // The content goes through a bounded buffer into local registers: memory stays flat for large
    // files, and a read that fails part-way leaves this instance's registers as they were.
    constexpr std::uint64_t kChunk = std::uint64_t{1} << 20;
    // These starting values match Clear, so the result equals Clear followed by AddBytes over the
    // whole content.
    std::uint32_t crc32Reg = 0xFFFFFFFFu;
    std::uint32_t crc16Reg = 0;
    bool any = false;
    try {
        const std::uint64_t length = channels.lof(channel);
        if (length > 0) {
            // The buffer is the file's length capped at 1 MiB, so a 10-byte file allocates only 10
            // bytes; reading goes on until read returns 0.
            std::vector<std::uint8_t> chunk(static_cast<std::size_t>(std::min(length, kChunk)));
            for (std::size_t n;
                 (n = channels.read(channel, reinterpret_cast<char*>(chunk.data()), chunk.size())) > 0;) {
                any = true;
                if (crc32Selected_) {
                    crc32Reg = crc32::update(crc32Reg, chunk.data(), n);
                } else {
                    crc16Reg = updateCrc16(crc16Reg, crc16Table_.data(), chunk.data(), n);
                }
            }
        }
    } catch (...) {
        // The channel is closed before the exception goes on, so a failed read does not leave it
        // open.
        channels.close(channel);
        throw;
    }
    channels.close(channel);
    // Nothing was read, so the registers keep their earlier state.
    if (!any) return std::nullopt;
    Clear();
    if (crc32Selected_) {
        crc32Register_ = crc32Reg;
    } else {
        crc16Register_ = static_cast<std::int32_t>(crc16Reg);
    }
    return Value();
}

std::int32_t clsCRC::Value() const {
    // The final complement makes an untouched all-ones register read as 0.
    if (crc32Selected_) return static_cast<std::int32_t>(~crc32Register_);
    return crc16Register_ & 0xFFFF;
}

void clsCRC::Value(double newValue) {
    // Under the default rounding mode halves go to the even neighbour, so 2.5 stores 2.
    const double rounded = std::nearbyint(newValue);
    // Written as a negation so that NaN, which fails both comparisons, also raises Overflow.
    if (!(rounded >= -2147483648.0 && rounded <= 2147483647.0)) {
        throw platform::RuntimeError(platform::kOverflow, "Overflow");
    }
    const auto v = static_cast<std::int32_t>(rounded);
    if (crc32Selected_) {
        // The number is stored in the register itself, so with CRC-32 selected Value(0.0) makes
        // Value() return ~0, which is -1.
        crc32Register_ = static_cast<std::uint32_t>(v);
    } else {
        crc16Register_ = v;
    }
}

void clsCRC::Clear() {
    crc16Register_ = 0;
    crc32Register_ = 0xFFFFFFFFu;
}

void clsCRC::prepareCrc16() {
    for (std::uint32_t i = 0; i < 256; ++i) {
        std::uint32_t c = 0;
        std::uint32_t a = i * 256;
        for (int k = 0; k < 8; ++k) {
            // One bit per round: shift left, and XOR in 0x1021 when the top bits of c and a
            // differ.
            c = (((c ^ a) & 0x8000u) == 0x8000u) ? (c * 2) ^ 0x1021u : c * 2;
            a *= 2;
        }
        crc16Table_[i] = c;
    }
    crc16Ready_ = true;
}

}  // namespace korvalen
