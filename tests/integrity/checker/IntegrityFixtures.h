#pragma once

#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "app/Scrambler.h"
#include "fakes/TestProgram.h"
#include "integrity/IntegrityScan.h"
#include "integrity/clsCRC.h"

namespace korvalen::testing {

inline const std::string kDb = "C:\\Korvalen\\Integrity.dat";
inline const std::string kSys = "C:\\Windows\\System\\";

// A program whose database path is set and whose system folder exists, empty.
struct IntegrityTest : ::testing::Test {
    fakes::TestProgram t;
    Program& program = t.program;
    IntegrityTest() {
        program.state.IntegrityFile = kDb;
        t.files.addFolder(kSys);
    }
};

// The record a scan writes for a file with this content.
inline std::string recordOf(std::string_view content) {
    clsCRC crc;
    return FuncMod::ScrambleText("ABC", ChecksumText(static_cast<std::uint32_t>(crc.CalculateString(content))));
}

}  // namespace korvalen::testing
