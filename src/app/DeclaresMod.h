#pragma once

#include <array>
#include <memory>
#include <string>

namespace korvalen {
class IntegritySectionIndex;
}

namespace korvalen::DeclaresMod {

// The program's module-level state. It lives for the whole run and starts empty.
struct State {
    std::string AppPath;        // folder of the executable, always ending in "\"
    std::string PasswordFile;   // AppPath + "Korvalen.dat"
    std::string IntegrityFile;  // AppPath + "Integrity.dat"
    std::string EnteredPassword;
    bool StopRequested = false;
    // Sections of the integrity database as last loaded; slot k of the text is index k - 1.
    std::array<std::string, 5> IntegritySectionText;
    std::array<std::string, 5> IntegritySectionName;
    // Key lookup tables of the loaded sections, built by the loader beside each slot's text.
    std::array<std::shared_ptr<const IntegritySectionIndex>, 5> IntegritySectionIndexes;
};

}  // namespace korvalen::DeclaresMod
