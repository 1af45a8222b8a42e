#pragma once

#include <string>
#include <string_view>

#include "app/Scrambler.h"
#include "integrity/IntegrityScan.h"
#include "integrity/clsCRC.h"

namespace korvalen::testing {

inline const std::string kDb = "C:\\Korvalen\\Integrity.dat";
inline const std::string kSys = "C:\\Windows\\System\\";

// The record a scan writes for a file with this content.
inline std::string recordOf(std::string_view content) {
    clsCRC crc;
    return FuncMod::ScrambleText("ABC", ChecksumText(static_cast<std::uint32_t>(crc.CalculateString(content))));
}

}  // namespace korvalen::testing
