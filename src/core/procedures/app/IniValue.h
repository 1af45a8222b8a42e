#pragma once

#include <string>

#include "app/Program.h"

namespace korvalen::FuncMod {

// Writes key=value into [section] of `file`; non-zero on success. Note the order: file first,
// section last.
int WriteIniValue(Program& program, const std::string& file, const std::string& key, const std::string& value,
                  const std::string& section);

}  // namespace korvalen::FuncMod
