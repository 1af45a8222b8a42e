#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "app/Program.h"
#include "integrity/IntegrityResults.h"

namespace korvalen {

// Checks every file of the system folder whose name ends in ext1 or ext2 (letter case ignored;
// "..." matches nothing) against the database's memory copy, recording the files not yet
// recorded; files it cannot read are listed Unreadable and, once the listing is exhausted, recorded
// files that it no longer holds are listed Missing. Returns when that is done or at the first check
// point after program.state.StopRequested is set. Records that did not reach the database are saved
// again by the next scan.
struct IntegrityRecording {
    int saved = 0;           // files listed as Saved
    int unrecorded = 0;      // of those, the ones whose record did not reach the database
    IntegrityCounts counts;  // the files reported, by status, up to a stop if one came
};
IntegrityRecording RunIntegrityCheck(Program& program, IntegrityScanEvents& events, std::string_view ext1,
                                     std::string_view ext2);

// The CRC-32 as eight upper-case hexadecimal digits.
std::string ChecksumText(std::uint32_t crc);

// value / max as a whole percentage, halves to the even neighbour.
int ProgressPercent(int value, int max);

// Elapsed seconds as whole minutes, halves to the even neighbour.
long ElapsedMinutes(double seconds);

}  // namespace korvalen
