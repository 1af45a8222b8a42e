#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/Program.h"
#include "platform/FileSystem.h"

namespace korvalen {

// Where a record's value lies in its section's text, blanks at both ends already left out.
struct IntegrityValueRange {
    std::size_t begin;
    std::size_t end;
};

// One record of a section: its key and where its value lies.
struct IntegrityRecord {
    std::string_view key;
    IntegrityValueRange value;
};

// Answers key lookups in one section's text without scanning it: built in a single pass, it gives
// for every key exactly what the line-by-line search in LiteralIntegrityValue gives. It holds one
// 32-bit line position and one byte of hash per slot, about six bytes a record, and reads keys
// and values from the text itself when asked.
class IntegritySectionIndex {
public:
    // The index refers to `text` without copying it: the text must outlive the index and stay
    // unchanged while it is used.
    IntegritySectionIndex(std::string_view name, std::string_view text, platform::NameCase keyCase);

    // nullopt when the key has no record.
    std::optional<IntegrityValueRange> find(std::string_view key) const;

    // Visits every key's first record, in the order of the text.
    void forEachRecord(const std::function<void(const IntegrityRecord&)>& visit) const;

private:
    std::optional<IntegrityRecord> recordAt(std::size_t line) const;
    std::size_t slotOf(std::uint64_t hash) const;
    bool holds(std::size_t slot, std::uint64_t hash, std::string_view key, IntegrityValueRange* value) const;

    std::string_view text_;
    platform::NameCase keyCase_;
    std::size_t firstLine_ = std::string_view::npos;  // the first line after the header
    bool literalOnly_ = false;                        // a text too large for 32-bit positions
    std::vector<std::uint32_t> lines_;                // line start + 1 of each slot's record; 0 is free
    std::vector<std::uint8_t> tags_;                  // the top byte of the record key's hash
};

// The sections of a database text as the loader takes them: at most five, each starting at the
// "[" of a header line (profile::headerName) and running up to and including the line end
// (profile::Line) before the next header line, the last one taken to the end of the text (`endsAtText`) unless a sixth
// section cuts it short. Lines before the first header belong to no section.
struct IntegritySections {
    std::vector<std::string_view> texts;
    bool endsAtText = false;
};
IntegritySections SplitIntegritySections(std::string_view all);

// Reads the database at `path` into the five section slots of program.state. Slots above the
// number of sections found keep what they held. Returns false, leaving the slots as they were,
// when the file cannot be opened or read (a missing file is created empty and loads no sections).
// Key indexes are built at a section's first lookup, so that start-up costs little more than
// reading the file.
bool LoadIntegrityFile(Program& program, const std::string& path);

// Slot number 1 to 5 of the section, letter case ignored; nullopt when no slot has that name.
std::optional<int> FindIntegritySection(const Program& program, std::string_view section);

// The recorded value of a key in a section of the memory copy, or empty text when there is none.
// Yields once when a record is found.
std::string GetIntegrityValue(Program& program, std::string_view key, std::string_view section);

// Visits every key's first record of a loaded section, with its value, in the order of the file;
// nothing when the section is not loaded. It does not yield, so the texts stay valid throughout.
void ForEachIntegrityRecord(Program& program, std::string_view section,
                            const std::function<void(std::string_view key, std::string_view value)>& visit);

// The line-by-line search of one section's text that the index reproduces: the first line after
// the "[section]" header whose key (profile::lineKey) is `key`, lines as profile::Line has them. A
// record line's value lies on its line; another key line's value runs from its first "=" to the
// next "*E" that ends a line, line breaks included, or to the end of the text. nullopt when no record is found.
std::optional<std::string> LiteralIntegrityValue(std::string_view sectionText, std::string_view section,
                                                 std::string_view key, platform::NameCase keyCase);

// The name of a section's text: what lies between its "[" and the first "]"; without a "]", the
// rest of the header line.
std::string IntegritySectionNameOf(std::string_view sectionText);

}  // namespace korvalen
