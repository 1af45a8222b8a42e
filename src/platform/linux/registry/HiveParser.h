#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Reader of the Windows environment's registry files (the text format that starts with
// "WINE REGISTRY Version 2"). Standard library only, so that a fuzz target can build it alone.
namespace korvalen::platform::hive {

// Windows refuses paths deeper than this; a file that claims more is damaged.
constexpr std::size_t kMaxKeyDepth = 512;

struct Value {
    std::u16string name;  // empty for the key's default value
    std::uint32_t type = 0;
    std::vector<std::uint8_t> data;  // as the registry holds it: strings are UTF-16LE with their NUL
};

struct Key {
    static constexpr std::uint32_t kNone = 0xFFFFFFFFu;
    std::u16string name;  // this component; empty for the root
    std::uint32_t parent = kNone;
    std::vector<std::uint32_t> subkeys;  // in the order the file first names them
    std::vector<Value> values;           // in file order
    std::u16string className;
    bool isLink = false;
    std::int64_t modified = 0;  // seconds since 1970 from the key line
};

enum class Problem {
    BadHeader,          // first line is not the format's signature: nothing is loaded
    BadKeyLine,         // unterminated path, empty component: the key's values are skipped
    KeyTooDeep,         // more than kMaxKeyDepth components: the key's values are skipped
    ValueOutsideKey,    // value before the first key or under a rejected key line: skipped
    BadValueName,       // unterminated or missing name, no "=": value skipped
    BadString,          // unterminated string data: value skipped
    BadNumber,          // dword or type number that is not 1 to 8 hex digits: value skipped
    BadHexList,         // a byte that is not 1 or 2 hex digits, stray characters: value skipped
    ContinuationAtEnd,  // a hex list continued past the end of the file: value skipped
    UnknownDataType,    // data of no known form: value skipped
    UnrecognisedLine,   // a line of no known kind: ignored
};

struct Diagnostic {
    std::size_t line = 0;  // 1-based
    Problem problem = Problem::UnrecognisedLine;
};

// Open addressing from a name's hash to a payload; payloads sharing a hash are all kept, and the
// caller tells them apart. Flat, so lookups in keys with many thousand subkeys stay cheap.
class NameIndex {
public:
    void insert(std::uint64_t hash, std::uint64_t payload);
    // The first payload under `hash` that `matches` accepts.
    template <typename Matches>
    std::optional<std::uint64_t> find(std::uint64_t hash, Matches matches) const {
        if (slots_.empty()) return std::nullopt;
        const std::size_t mask = slots_.size() - 1;
        for (std::size_t i = hash & mask;; i = (i + 1) & mask) {
            const Slot& slot = slots_[i];
            if (slot.payload == kFree) return std::nullopt;
            if (slot.hash == hash && matches(slot.payload)) return slot.payload;
        }
    }

private:
    static constexpr std::uint64_t kFree = ~std::uint64_t{0};
    struct Slot {
        std::uint64_t hash = 0;
        std::uint64_t payload = kFree;
    };
    std::vector<Slot> slots_;
    std::size_t used_ = 0;
};

class Hive {
public:
    static constexpr std::uint32_t kRoot = 0;

    Hive();

    bool headerValid() const { return headerValid_; }
    // "win32", "win64" or empty, from the "#arch=" option.
    const std::string& arch() const { return arch_; }
    const std::vector<Diagnostic>& diagnostics() const { return diagnostics_; }

    std::size_t keyCount() const { return keys_.size(); }
    const Key& key(std::uint32_t index) const { return keys_[index]; }

    // Names are matched without regard to letter case.
    std::optional<std::uint32_t> findSubkey(std::uint32_t parent, std::u16string_view name) const;
    // An empty name finds the default value. Null when there is no such value.
    const Value* findValue(std::uint32_t key, std::u16string_view name) const;

private:
    friend class Parser;

    std::optional<std::size_t> valuePosition(std::uint32_t key, std::u16string_view name) const;
    std::uint32_t subkeyOrCreate(std::uint32_t parent, std::u16string_view name);
    void setValue(std::uint32_t key, Value value);

    // Up to this many subkeys or values, a key is searched in place; beyond, through the index.
    static constexpr std::size_t kLinearLookup = 16;

    std::vector<Key> keys_;
    // Hash of (owner, folded name) -> key index / (key index << 32 | value position), for the
    // keys beyond kLinearLookup. Collisions are told apart by comparing the names themselves.
    NameIndex subkeyIndex_;
    NameIndex valueIndex_;
    std::vector<Diagnostic> diagnostics_;
    std::string arch_;
    bool headerValid_ = false;
};

// Never throws on bad input: what cannot be read is skipped and noted in diagnostics().
Hive parseHive(std::string_view text);

// Upper-case form of a UTF-16 code unit, as the registry compares names.
char16_t foldCase(char16_t c);
bool equalsIgnoreCase(std::u16string_view a, std::u16string_view b);

// The "A" side of the registry: Windows-1252. Characters it cannot hold become "?"; a surrogate
// pair is one character.
std::string toAnsi(std::u16string_view text);
std::u16string fromAnsi(std::string_view text);
// Registry string data (UTF-16LE bytes) as Windows-1252 bytes; an odd last byte is dropped.
std::string ansiStringData(const std::vector<std::uint8_t>& data);
// The length of that conversion, found without converting, and the conversion written straight
// into a buffer of that length: a caller with a buffer of its own pays for no copies.
std::size_t ansiStringSize(const std::vector<std::uint8_t>& data);
void writeAnsiString(const std::vector<std::uint8_t>& data, std::uint8_t* out);

}  // namespace korvalen::platform::hive
