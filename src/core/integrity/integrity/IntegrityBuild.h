#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "app/GateView.h"
#include "app/Program.h"

namespace korvalen {

// The folder whose files the integrity checker watches; subfolders are not entered.
inline constexpr std::string_view kSystemFolder = "C:\\Windows\\System\\";

// The five watched families in the database's order: extension compared with, section written.
struct IntegrityFamily {
    std::string_view extension;
    std::string_view section;
};
inline constexpr IntegrityFamily kIntegrityFamilies[] = {
    {".DLL", "DLL"}, {".DRV", "DRV"}, {".386", "386"}, {".SYS", "SYS"}, {".OCX", "OCX"},
};

// The whole text of a new database for the given names of each family, in the family order above.
std::string IntegrityFileText(const std::vector<std::vector<std::string>>& familyNames);

// Makes sure program.state.IntegrityFile exists, building it from the system folder when it does
// not, and leaves it held open for reading on the hold channel. A failure to create or write the
// file is a RuntimeError for the caller; the empty file created first stays behind.
void OpenIntegrityFile(Program& program, GateView& gate);

}  // namespace korvalen
