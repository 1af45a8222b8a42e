#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/linux/registry/LargeTable.h"

// A parsed text hive. Names and data stay in the file's own bytes, which the hive owns: a key or
// value is a few offsets into them, and text is decoded only when it is asked for. The standard
// library and POSIX memory mapping only, so that a fuzz target can build it alone.
namespace korvalen::platform::hive {

// Windows refuses paths deeper than this; a file that claims more is damaged.
constexpr std::size_t kMaxKeyDepth = 512;

// A value as the registry calls hand it out.
struct Value {
    std::u16string name;  // empty for the key's default value
    std::uint32_t type = 0;
    std::vector<std::uint8_t> data;  // as the registry holds it: strings are UTF-16LE with their NUL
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
    TooLarge,           // a file of 4 GiB or more: nothing is loaded
};

struct Diagnostic {
    std::size_t line = 0;  // 1-based
    Problem problem = Problem::UnrecognisedLine;
};

// Open addressing from a name's hash to a payload; payloads sharing a hash are all kept, and the
// caller tells them apart. Flat, so lookups in keys with many thousand subkeys stay cheap.
class NameIndex {
public:
    void insert(std::uint32_t hash, std::uint32_t payload);
    // The first payload under `hash` that `matches` accepts.
    template <typename Matches>
    std::optional<std::uint32_t> find(std::uint32_t hash, Matches matches) const {
        if (slots_.empty()) return std::nullopt;
        const std::size_t mask = slots_.size() - 1;
        for (std::size_t i = hash & mask;; i = (i + 1) & mask) {
            const Slot& slot = slots_[i];
            if (slot.payload == kFree) return std::nullopt;
            if (slot.hash == hash && matches(slot.payload)) return slot.payload;
        }
    }
    void clear() { *this = NameIndex(); }

private:
    static constexpr std::uint32_t kFree = 0xFFFFFFFFu;
    struct Slot {
        std::uint32_t hash = 0;
        std::uint32_t payload = kFree;
    };
    LargeTable<Slot> slots_;
    std::size_t used_ = 0;
};

// A name as stored: the file's bytes when they are plain ASCII, else the decoded text kept beside.
struct NameView {
    const char* bytes = nullptr;     // set for a name read straight from the file
    const char16_t* wide = nullptr;  // set for a decoded one
    std::size_t length = 0;

    char16_t at(std::size_t k) const { return bytes != nullptr ? static_cast<unsigned char>(bytes[k]) : wide[k]; }
    std::u16string text() const;
};

bool sameName(const NameView& a, const NameView& b);        // exactly the same characters
bool sameNameFolded(const NameView& a, const NameView& b);  // without regard to letter case
// The hash of (owner, folded name) both indexes use.
std::uint32_t hashName(std::uint32_t owner, const NameView& name);

class Hive {
public:
    static constexpr std::uint32_t kRoot = 0;
    static constexpr std::uint32_t kNone = 0xFFFFFFFFu;

    Hive();

    bool headerValid() const { return headerValid_; }
    // "win32", "win64" or empty, from the "#arch=" option.
    const std::string& arch() const { return arch_; }
    const std::vector<Diagnostic>& diagnostics() const { return diagnostics_; }

    std::size_t keyCount() const { return keys_.size(); }
    std::u16string keyName(std::uint32_t key) const { return keyNameView(key).text(); }  // empty for the root
    std::uint32_t parent(std::uint32_t key) const { return keys_[key].parent; }
    // In the order the file first names them.
    std::span<const std::uint32_t> subkeys(std::uint32_t key) const;
    std::u16string className(std::uint32_t key) const;
    bool isLink(std::uint32_t key) const { return (keys_[key].flags & kLink) != 0; }
    // Seconds since 1970 from the key line.
    std::int64_t modified(std::uint32_t key) const;

    // Values in file order; each call decodes the value afresh from the file's bytes.
    std::size_t valueCount(std::uint32_t key) const { return keys_[key].valueCount; }
    Value value(std::uint32_t key, std::size_t position) const;
    std::u16string valueName(std::uint32_t key, std::size_t position) const;
    std::uint32_t valueType(std::uint32_t key, std::size_t position) const {
        return values_[keys_[key].valueBegin + position].type;
    }

    // Names are matched without regard to letter case.
    std::optional<std::uint32_t> findSubkey(std::uint32_t parent, std::u16string_view name) const;
    // An empty name finds the default value: its position, nullopt when there is no such value.
    std::optional<std::size_t> findValue(std::uint32_t key, std::u16string_view name) const;

private:
    friend class Parser;

    enum KeyFlag : std::uint8_t { kLink = 1, kWideName = 2, kHasClass = 4 };
    enum class DataForm : std::uint8_t { PlainString, EscapedString, Dword, HexList };

    struct KeyRecord {
        std::uint32_t nameOffset = 0;  // into the file, or into wideNames_ with kWideName
        std::uint32_t nameLength = 0;
        std::uint32_t parent = kNone;
        // While parsing, childBegin is the last child made and valueBegin the last value added.
        std::uint32_t childBegin = 0;
        std::uint32_t childCount = 0;
        std::uint32_t valueBegin = 0;
        std::uint32_t valueCount = 0;
        std::uint32_t timeOffset = kNone;  // where the key line's seconds start in the file
        std::uint8_t flags = 0;
    };
    struct ValueRecord {
        std::uint32_t nameOffset = 0;
        std::uint32_t nameLength = 0;
        std::uint32_t type = 0;
        std::uint32_t dataOffset = 0;  // the number itself for a dword
        std::uint32_t dataLength = 0;
        bool wideName = false;
        DataForm form = DataForm::PlainString;
    };

    NameView keyNameView(std::uint32_t key) const;
    NameView valueNameView(const ValueRecord& v) const;
    std::string_view bytes(std::uint32_t offset, std::uint32_t length) const { return {text_.data() + offset, length}; }

    // Up to this many subkeys or values, a key is searched in place; beyond, through the index.
    static constexpr std::size_t kLinearLookup = 16;

    HiveBytes text_;
    LargeTable<KeyRecord> keys_;
    LargeTable<ValueRecord> values_;      // each key's values together, in file order
    LargeTable<std::uint32_t> children_;  // each key's subkeys together
    std::u16string wideNames_;            // names that needed decoding
    std::unordered_map<std::uint32_t, std::u16string> classes_;
    // Hash of (owner, folded name) -> key index / value index, for the keys beyond kLinearLookup.
    // Collisions are told apart by comparing the names themselves.
    NameIndex subkeyIndex_;
    NameIndex valueIndex_;
    std::vector<Diagnostic> diagnostics_;
    std::string arch_;
    bool headerValid_ = false;
};

}  // namespace korvalen::platform::hive
