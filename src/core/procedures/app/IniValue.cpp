/*
 * Writes one INI entry through the profile service, which takes section, key, value and file in
 * that order.
 */
#include "app/IniValue.h"

namespace korvalen::FuncMod {

int WriteIniValue(Program& program, const std::string& file, const std::string& key, const std::string& value,
                  const std::string& section) {
    return program.services.profile.WritePrivateProfileStringA(section, key, value, file);
}

}  // namespace korvalen::FuncMod
