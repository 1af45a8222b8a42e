#pragma once

#include <array>
#include <memory>
#include <string>
#include <string_view>

namespace korvalen {
class IntegritySectionIndex;
}

namespace korvalen::DeclaresMod {

// The program's module-level state. It lives for the whole run and starts empty.
struct State {
    std::string AppPath;        // folder of the data files (the executable's unless installed), ending in "\"
    std::string PasswordFile;   // AppPath + "Korvalen.dat"
    std::string IntegrityFile;  // AppPath + IntegrityFileName
    // The database's name; an audit of another Windows installation keeps records of its own.
    std::string IntegrityFileName = "Integrity.dat";
    std::string EnteredPassword;
    bool StopRequested = false;
    // Sections of the integrity database as last loaded; slot k of the text is index k - 1. Each
    // text is a view into the file's text that IntegritySectionFiles keeps alive for that slot.
    std::array<std::string_view, 5> IntegritySectionText;
    std::array<std::string, 5> IntegritySectionName;
    std::array<std::shared_ptr<const std::string>, 5> IntegritySectionFiles;
    // Key lookup tables of the loaded sections, built at each slot's first lookup.
    std::array<std::shared_ptr<const IntegritySectionIndex>, 5> IntegritySectionIndexes;
};

}  // namespace korvalen::DeclaresMod
