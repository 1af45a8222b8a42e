#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <cstdint>
#include <vector>

#include "app/Program.h"

namespace korvalen {

// Answers key lookups in one section's text without scanning it: built in a single pass, it gives
// for every ordinary key exactly what the line-by-line search in LiteralIntegrityValue gives.
// Keys the map cannot hold (empty, holding CR, LF or "=", or with blanks at either end) are
// answered by the literal search itself.
class IntegritySectionIndex {
public:
    // The index refers to `text` without copying it: the text must outlive the index and stay
    // unchanged while find() is used.
    IntegritySectionIndex(std::string_view name, std::string_view text);

    // True when the section's text is (very likely) the one this index was built from: the loader
    // rebuilds the index whenever it sets a slot, so this only guards against other writers.
    bool builtFrom(const std::string& text) const;

    // nullopt when the key has no record; otherwise where its value lies in the text, blanks
    // at both ends already left out.
    struct Range {
        std::size_t begin;
        std::size_t end;
    };
    std::optional<Range> find(std::string_view key) const;

    static bool isOrdinaryKey(std::string_view key);

private:
    struct Entry {
        std::size_t keyBegin;
        std::size_t keyEnd;
        Range value;
    };
    // Open addressing over the entries: each slot holds a key's hash in its high half and its
    // entry number plus one in its low half; 0 is free. No allocation per key, so a database of
    // millions of records loads and is dropped quickly.
    std::optional<std::size_t> slotOf(std::string_view key, std::uint32_t hash) const;

    const char* data_;
    std::size_t size_;
    std::string shortText_;  // the whole text when it is short enough to compare cheaply
    std::vector<Entry> entries_;
    std::vector<std::uint64_t> slots_;
};

// The sections of a database text as the loader takes them: at most five, the first starting at
// the first "[" and every later one at a "[" that begins a line (after CR LF). A section's text
// runs up to and including the CR LF before the next one, the last taken to the end of the text
// (`endsAtText`) unless a sixth section cuts it short.
struct IntegritySections {
    std::vector<std::string_view> texts;
    bool endsAtText = false;
};
IntegritySections SplitIntegritySections(std::string_view all);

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
