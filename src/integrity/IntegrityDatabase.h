#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "app/Program.h"

namespace korvalen {

// Answers key lookups in one section's text without scanning it: built in a single pass, it gives
// for every ordinary key exactly what the line-by-line search in LiteralIntegrityValue gives.
// Keys the map cannot hold (empty, holding CR, LF or "=", or with blanks at either end) are
// answered by the literal search itself.
class IntegritySectionIndex {
public:
    IntegritySectionIndex(std::string_view name, std::string_view text);

    // True when the section's text is the one this index was built from.
    bool builtFrom(const std::string& text) const { return text.data() == data_ && text.size() == size_; }

    // nullopt when the key has no record; otherwise the value's place in the text, still untrimmed
    // of nothing: the range is already trimmed of blanks.
    struct Range {
        std::size_t begin;
        std::size_t end;
    };
    std::optional<Range> find(std::string_view key) const;

    static bool isOrdinaryKey(std::string_view key);

private:
    const char* data_;
    std::size_t size_;
    std::unordered_map<std::string, Range> values_;  // upper-cased key -> first record's value
};

// Reads the database at `path` into the five section slots of program.state. Slots above the
// number of sections found keep what they held. Returns false, leaving the slots as they were,
// when the file cannot be opened or read (a missing file is created empty and loads no sections).
bool LoadIntegrityFile(Program& program, const std::string& path);

// Slot number 1 to 5 of the section, letter case ignored; nullopt when no slot has that name.
std::optional<int> FindIntegritySection(const Program& program, std::string_view section);

// The recorded value of a key in a section of the memory copy, or empty text when there is none.
// Yields once when a record is found.
std::string GetIntegrityValue(Program& program, std::string_view key, std::string_view section);

// The line-by-line search of one section's text that GetIntegrityValue's index reproduces; kept
// for keys the index does not hold and as the reference the index is checked against. nullopt
// when no record is found.
std::optional<std::string> LiteralIntegrityValue(std::string_view sectionText, std::string_view section,
                                                 std::string_view key);

// The name of a section's text: what lies between its "[" and the first "]"; without a "]", the
// rest of the header line.
std::string IntegritySectionNameOf(std::string_view sectionText);

}  // namespace korvalen
