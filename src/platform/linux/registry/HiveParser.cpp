#include "platform/linux/registry/HiveParser.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <utility>

#include "platform/Registry.h"
#include "text/Cp1252.h"
#include "text/Utf8.h"

namespace korvalen::platform::hive {
namespace {

constexpr std::string_view kSignature = "WINE REGISTRY Version 2";
// A file of garbage would otherwise note a problem for every line it has.
constexpr std::size_t kMaxDiagnostics = 1000;
constexpr char16_t kReplacement = 0xFFFD;

bool isBlank(char c) { return c == ' ' || c == '\t'; }

constexpr std::array<signed char, 256> kHexDigits = [] {
    std::array<signed char, 256> table{};
    for (auto& d : table) d = -1;
    for (int c = '0'; c <= '9'; ++c) table[static_cast<std::size_t>(c)] = static_cast<signed char>(c - '0');
    for (int c = 'a'; c <= 'f'; ++c) table[static_cast<std::size_t>(c)] = static_cast<signed char>(c - 'a' + 10);
    for (int c = 'A'; c <= 'F'; ++c) table[static_cast<std::size_t>(c)] = static_cast<signed char>(c - 'A' + 10);
    return table;
}();

int hexDigit(char c) { return kHexDigits[static_cast<unsigned char>(c)]; }

std::size_t skipBlanks(std::string_view s, std::size_t i) {
    while (i < s.size() && isBlank(s[i])) ++i;
    return i;
}

bool onlyBlanksFrom(std::string_view s, std::size_t i) { return skipBlanks(s, i) == s.size(); }

void appendCodePoint(std::u16string& out, char32_t cp) {
    if (cp > 0xFFFF) {
        cp -= 0x10000;
        out += static_cast<char16_t>(0xD800 + (cp >> 10));
        out += static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
    } else {
        out += static_cast<char16_t>(cp);
    }
}

// One UTF-8 character at s[i]; a malformed sequence becomes U+FFFD.
char32_t nextCharacter(std::string_view s, std::size_t& i) { return text::decodeUtf8(s, i).value_or(kReplacement); }

// Reads escaped text from s[i] up to an unescaped `terminator`, appending it to out. Returns the
// index after the terminator, or npos when the line ends first.
std::size_t parseString(std::string_view s, std::size_t i, char terminator, std::u16string& out) {
    while (i < s.size()) {
        // Most text is plain ASCII without escapes: such a run is widened in one go.
        std::size_t plain = i;
        while (plain < s.size()) {
            const auto b = static_cast<unsigned char>(s[plain]);
            if (b == static_cast<unsigned char>(terminator) || b == '\\' || b >= 0x80) break;
            ++plain;
        }
        if (plain > i) {
            const std::size_t old = out.size();
            out.resize(old + (plain - i));
            for (std::size_t k = i; k < plain; ++k) out[old + (k - i)] = static_cast<char16_t>(s[k]);
            i = plain;
            if (i == s.size()) break;
        }
        const char c = s[i];
        if (c == terminator) return i + 1;
        if (c != '\\') {
            appendCodePoint(out, nextCharacter(s, i));
            continue;
        }
        if (++i == s.size()) return std::string_view::npos;
        const char e = s[i];
        switch (e) {
            case 'a':
                out += u'\a';
                ++i;
                break;
            case 'b':
                out += u'\b';
                ++i;
                break;
            case 'e':
                out += char16_t{27};
                ++i;
                break;
            case 'f':
                out += u'\f';
                ++i;
                break;
            case 'n':
                out += u'\n';
                ++i;
                break;
            case 'r':
                out += u'\r';
                ++i;
                break;
            case 't':
                out += u'\t';
                ++i;
                break;
            case 'v':
                out += u'\v';
                ++i;
                break;
            case 'x': {
                ++i;
                unsigned unit = 0;
                int digits = 0;
                while (digits < 4 && i < s.size() && hexDigit(s[i]) >= 0) {
                    unit = unit * 16 + static_cast<unsigned>(hexDigit(s[i]));
                    ++i;
                    ++digits;
                }
                out += digits == 0 ? u'x' : static_cast<char16_t>(unit);
                break;
            }
            default:
                if (e >= '0' && e <= '7') {
                    unsigned unit = 0;
                    for (int digits = 0; digits < 3 && i < s.size() && s[i] >= '0' && s[i] <= '7'; ++digits, ++i) {
                        unit = unit * 8 + static_cast<unsigned>(s[i] - '0');
                    }
                    out += static_cast<char16_t>(unit);
                } else {
                    appendCodePoint(out, nextCharacter(s, i));
                }
                break;
        }
    }
    return std::string_view::npos;
}

// 1 to 8 hex digits at s[i] (advancing i); nullopt for none or more.
std::optional<std::uint32_t> parseHexNumber(std::string_view s, std::size_t& i) {
    std::uint32_t n = 0;
    std::size_t digits = 0;
    while (i < s.size() && hexDigit(s[i]) >= 0) {
        if (++digits > 8) return std::nullopt;
        n = n * 16 + static_cast<std::uint32_t>(hexDigit(s[i]));
        ++i;
    }
    if (digits == 0) return std::nullopt;
    return n;
}

void appendUtf16Le(std::vector<std::uint8_t>& data, std::u16string_view text) {
    const std::size_t old = data.size();
    data.resize(old + text.size() * 2);
    std::uint8_t* out = data.data() + old;
    for (char16_t c : text) {
        *out++ = static_cast<std::uint8_t>(c & 0xFF);
        *out++ = static_cast<std::uint8_t>(c >> 8);
    }
}

std::uint64_t hashName(std::uint32_t owner, std::u16string_view name) {
    std::uint64_t h = 14695981039346656037ull;
    auto mix = [&h](std::uint64_t v) {
        h ^= v;
        h *= 1099511628211ull;
    };
    mix(owner);
    for (char16_t c : name) mix(foldCase(c));
    return h;
}

bool startsWith(std::string_view s, std::size_t i, std::string_view prefix) {
    return s.substr(i, prefix.size()) == prefix;
}

}  // namespace

char16_t foldCase(char16_t c) {
    if (c < 0x80) return (c >= u'a' && c <= u'z') ? static_cast<char16_t>(c - 32) : c;
    if (c >= 0xE0 && c <= 0xFE && c != 0xF7) return static_cast<char16_t>(c - 0x20);
    if (c == 0xFF) return 0x178;
    // Latin Extended-A pairs: the lower-case letter follows its capital.
    if ((c >= 0x100 && c <= 0x137) || (c >= 0x14A && c <= 0x177)) {
        return static_cast<char16_t>(c & ~char16_t{1});
    }
    if ((c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E)) {
        return (c & 1) == 0 ? static_cast<char16_t>(c - 1) : c;
    }
    if (c >= 0x3B1 && c <= 0x3C9 && c != 0x3C2) return static_cast<char16_t>(c - 0x20);
    if (c == 0x3C2) return 0x3A3;
    if (c >= 0x430 && c <= 0x44F) return static_cast<char16_t>(c - 0x20);
    if (c >= 0x450 && c <= 0x45F) return static_cast<char16_t>(c - 0x50);
    return c;
}

bool equalsIgnoreCase(std::u16string_view a, std::u16string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t k = 0; k < a.size(); ++k) {
        if (a[k] != b[k] && foldCase(a[k]) != foldCase(b[k])) return false;
    }
    return true;
}

std::string toAnsi(std::u16string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t k = 0; k < text.size(); ++k) {
        const char16_t c = text[k];
        if (c >= 0xD800 && c <= 0xDBFF && k + 1 < text.size() && text[k + 1] >= 0xDC00 && text[k + 1] <= 0xDFFF) {
            ++k;
            out += '?';
            continue;
        }
        const auto byte = text::unicodeToCp1252(c);
        out += byte ? static_cast<char>(*byte) : '?';
    }
    return out;
}

std::u16string fromAnsi(std::string_view text) {
    std::u16string out;
    out.reserve(text.size());
    for (char c : text) out += static_cast<char16_t>(text::cp1252ToUnicode(static_cast<unsigned char>(c)));
    return out;
}

namespace {

char16_t unitAt(const std::vector<std::uint8_t>& data, std::size_t k) {
    return static_cast<char16_t>(data[2 * k] | (data[2 * k + 1] << 8));
}

// A high surrogate at k followed by a low one: one character, as toAnsi counts it.
bool pairAt(const std::vector<std::uint8_t>& data, std::size_t k, std::size_t units) {
    const char16_t c = unitAt(data, k);
    if (c < 0xD800 || c > 0xDBFF || k + 1 >= units) return false;
    const char16_t next = unitAt(data, k + 1);
    return next >= 0xDC00 && next <= 0xDFFF;
}

}  // namespace

std::size_t ansiStringSize(const std::vector<std::uint8_t>& data) {
    const std::size_t units = data.size() / 2;
    std::size_t size = units;
    for (std::size_t k = 0; k < units; ++k) {
        if (pairAt(data, k, units)) {
            --size;
            ++k;
        }
    }
    return size;
}

void writeAnsiString(const std::vector<std::uint8_t>& data, std::uint8_t* out) {
    const std::size_t units = data.size() / 2;
    for (std::size_t k = 0; k < units; ++k) {
        const char16_t c = unitAt(data, k);
        // Most text is ASCII or Latin-1, which Windows-1252 holds at the same codes.
        if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) {
            *out++ = static_cast<std::uint8_t>(c);
        } else if (pairAt(data, k, units)) {
            *out++ = '?';
            ++k;
        } else {
            const auto byte = text::unicodeToCp1252(c);
            *out++ = byte ? *byte : static_cast<std::uint8_t>('?');
        }
    }
}

std::string ansiStringData(const std::vector<std::uint8_t>& data) {
    std::string text(ansiStringSize(data), '\0');
    writeAnsiString(data, reinterpret_cast<std::uint8_t*>(text.data()));
    return text;
}

void NameIndex::insert(std::uint64_t hash, std::uint64_t payload) {
    // Kept at most half full, so probe runs stay short.
    if ((used_ + 1) * 2 > slots_.size()) {
        std::vector<Slot> old(slots_.empty() ? 64 : slots_.size() * 2);
        old.swap(slots_);
        used_ = 0;
        for (const Slot& slot : old) {
            if (slot.payload != kFree) insert(slot.hash, slot.payload);
        }
    }
    const std::size_t mask = slots_.size() - 1;
    std::size_t i = hash & mask;
    while (slots_[i].payload != kFree) i = (i + 1) & mask;
    slots_[i] = {hash, payload};
    ++used_;
}

Hive::Hive() { keys_.emplace_back(); }

std::optional<std::uint32_t> Hive::findSubkey(std::uint32_t parent, std::u16string_view name) const {
    const auto& subkeys = keys_[parent].subkeys;
    if (subkeys.size() <= kLinearLookup) {
        for (std::uint32_t sub : subkeys) {
            if (equalsIgnoreCase(keys_[sub].name, name)) return sub;
        }
        return std::nullopt;
    }
    const auto found = subkeyIndex_.find(hashName(parent, name), [&](std::uint64_t index) {
        const Key& k = keys_[static_cast<std::size_t>(index)];
        return k.parent == parent && equalsIgnoreCase(k.name, name);
    });
    if (!found) return std::nullopt;
    return static_cast<std::uint32_t>(*found);
}

std::optional<std::size_t> Hive::valuePosition(std::uint32_t key, std::u16string_view name) const {
    const auto& values = keys_[key].values;
    if (values.size() <= kLinearLookup) {
        for (std::size_t k = 0; k < values.size(); ++k) {
            if (equalsIgnoreCase(values[k].name, name)) return k;
        }
        return std::nullopt;
    }
    const auto found = valueIndex_.find(hashName(key, name), [&](std::uint64_t packed) {
        return static_cast<std::uint32_t>(packed >> 32) == key &&
               equalsIgnoreCase(values[static_cast<std::size_t>(packed & 0xFFFFFFFFu)].name, name);
    });
    if (!found) return std::nullopt;
    return static_cast<std::size_t>(*found & 0xFFFFFFFFu);
}

const Value* Hive::findValue(std::uint32_t key, std::u16string_view name) const {
    const auto position = valuePosition(key, name);
    return position ? &keys_[key].values[*position] : nullptr;
}

std::uint32_t Hive::subkeyOrCreate(std::uint32_t parent, std::u16string_view name) {
    if (auto found = findSubkey(parent, name)) return *found;
    const auto index = static_cast<std::uint32_t>(keys_.size());
    Key k;
    k.name = name;
    k.parent = parent;
    keys_.push_back(std::move(k));
    auto& subkeys = keys_[parent].subkeys;
    subkeys.push_back(index);
    // Small keys are searched in place; a key outgrowing that gets all its subkeys indexed.
    if (subkeys.size() == kLinearLookup + 1) {
        for (std::uint32_t sub : subkeys) subkeyIndex_.insert(hashName(parent, keys_[sub].name), sub);
    } else if (subkeys.size() > kLinearLookup + 1) {
        subkeyIndex_.insert(hashName(parent, name), index);
    }
    return index;
}

void Hive::setValue(std::uint32_t key, Value value) {
    // A name given twice in one key: the later data wins, the first position stays.
    if (const auto position = valuePosition(key, value.name)) {
        Value& target = keys_[key].values[*position];
        target.type = value.type;
        target.data = std::move(value.data);
        return;
    }
    auto& values = keys_[key].values;
    values.push_back(std::move(value));
    auto indexValue = [&](std::size_t position) {
        valueIndex_.insert(hashName(key, values[position].name), (std::uint64_t{key} << 32) | position);
    };
    if (values.size() == kLinearLookup + 1) {
        for (std::size_t k = 0; k < values.size(); ++k) indexValue(k);
    } else if (values.size() > kLinearLookup + 1) {
        indexValue(values.size() - 1);
    }
}

class Parser {
public:
    Parser(std::string_view text, Hive& hive) : text_(text), hive_(hive) {}

    void run() {
        std::string_view line;
        if (!nextLine(line) || line != kSignature) {
            note(Problem::BadHeader);
            return;
        }
        hive_.headerValid_ = true;
        // Most key lines name one new key: growing the table once beats doubling it all the way.
        hive_.keys_.reserve(countKeyLines() + 1);
        while (nextLine(line)) handleLine(line);
    }

private:
    // Lines that start with "[", capped so that a file of brackets reserves no more than a real
    // hive of its size would use.
    std::size_t countKeyLines() const {
        std::size_t count = 0;
        const char* p = text_.data() + pos_;
        const char* end = text_.data() + text_.size();
        while (p < end) {
            const void* found = std::memchr(p, '\n', static_cast<std::size_t>(end - p));
            if (found == nullptr) break;
            p = static_cast<const char*>(found) + 1;
            if (p < end && *p == '[') ++count;
        }
        return std::min(count, text_.size() / 32);
    }

    bool nextLine(std::string_view& line) {
        if (pos_ >= text_.size()) return false;
        const std::size_t end = text_.find('\n', pos_);
        const std::size_t stop = end == std::string_view::npos ? text_.size() : end;
        line = text_.substr(pos_, stop - pos_);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        pos_ = end == std::string_view::npos ? text_.size() : end + 1;
        ++lineNumber_;
        return true;
    }

    void note(Problem p) {
        if (hive_.diagnostics_.size() < kMaxDiagnostics) hive_.diagnostics_.push_back({lineNumber_, p});
    }

    void handleLine(std::string_view raw) {
        const std::size_t i = skipBlanks(raw, 0);
        if (i == raw.size()) return;
        const std::string_view line = raw.substr(i);
        switch (line[0]) {
            case ';': return;
            case '#': handleOption(line); return;
            case '[': handleKey(line); return;
            case '"':
            case '@': handleValue(line); return;
            default: note(Problem::UnrecognisedLine); return;
        }
    }

    void handleOption(std::string_view line) {
        if (!seenKey_) {
            if (startsWith(line, 0, "#arch=")) hive_.arch_ = std::string(line.substr(6));
            return;
        }
        if (!current_) return;
        Key& k = hive_.keys_[*current_];
        if (line == "#link" || startsWith(line, 0, "#link ")) {
            k.isLink = true;
        } else if (startsWith(line, 0, "#class=\"")) {
            std::u16string cls;
            if (parseString(line, 8, '"', cls) != std::string_view::npos) k.className = std::move(cls);
        }
        // "#time=" carries the key's write time in finer units; nothing here reads it.
    }

    void handleKey(std::string_view line) {
        seenKey_ = true;
        current_.reset();
        std::u16string& path = keyPath_;
        path.clear();
        const std::size_t after = parseString(line, 1, ']', path);
        if (after == std::string_view::npos) {
            note(Problem::BadKeyLine);
            return;
        }
        std::vector<std::u16string_view>& parts = keyParts_;
        parts.clear();
        if (!path.empty()) {
            std::u16string_view rest(path);
            while (true) {
                const std::size_t sep = rest.find(u'\\');
                parts.push_back(rest.substr(0, sep));
                if (parts.back().empty()) {
                    note(Problem::BadKeyLine);
                    return;
                }
                if (parts.size() > kMaxKeyDepth) {
                    note(Problem::KeyTooDeep);
                    return;
                }
                if (sep == std::u16string_view::npos) break;
                rest.remove_prefix(sep + 1);
            }
        }
        // Key lines come sorted, so a path mostly repeats the leading components of the one before.
        std::size_t same = 0;
        // A component spelt exactly as the key's own name is that key: no two subkeys of one key
        // differ only in letter case.
        while (same < parts.size() && same < lastKeys_.size() && parts[same] == hive_.keys_[lastKeys_[same]].name) {
            ++same;
        }
        lastKeys_.resize(same);
        std::uint32_t key = same == 0 ? Hive::kRoot : lastKeys_[same - 1];
        for (std::size_t k = same; k < parts.size(); ++k) {
            key = hive_.subkeyOrCreate(key, parts[k]);
            lastKeys_.push_back(key);
        }
        std::size_t i = skipBlanks(line, after);
        std::int64_t seconds = 0;
        for (int digits = 0; i < line.size() && line[i] >= '0' && line[i] <= '9' && digits < 18; ++i, ++digits) {
            seconds = seconds * 10 + (line[i] - '0');
        }
        hive_.keys_[key].modified = seconds;
        current_ = key;
    }

    // Skips the continuation lines of a hex list that could not be read.
    void skipContinuation(std::string_view line) {
        std::string_view next;
        while (!line.empty() && line.back() == '\\' && nextLine(next)) line = next;
    }

    void handleValue(std::string_view line) {
        Value v;
        std::size_t i = 0;
        if (line[0] == '@') {
            i = 1;
        } else {
            i = parseString(line, 1, '"', v.name);
            if (i == std::string_view::npos) {
                note(Problem::BadValueName);
                return;
            }
        }
        i = skipBlanks(line, i);
        if (i == line.size() || line[i] != '=') {
            note(Problem::BadValueName);
            skipContinuation(line);
            return;
        }
        i = skipBlanks(line, i + 1);
        if (!parseData(line, i, v)) return;
        if (!current_) {
            note(Problem::ValueOutsideKey);
            return;
        }
        hive_.setValue(*current_, std::move(v));
    }

    bool parseStringData(std::string_view line, std::size_t i, Value& v) {
        std::u16string& text = stringData_;
        text.clear();
        const std::size_t after = parseString(line, i, '"', text);
        if (after == std::string_view::npos || !onlyBlanksFrom(line, after)) {
            note(Problem::BadString);
            return false;
        }
        text += u'\0';
        appendUtf16Le(v.data, text);
        return true;
    }

    // Reads "(N):" at line[i] (after "str" or "hex"); advances i.
    static bool parseTypeSuffix(std::string_view line, std::size_t& i, std::uint32_t& type) {
        if (i < line.size() && line[i] == '(') {
            ++i;
            const auto n = parseHexNumber(line, i);
            if (!n || i >= line.size() || line[i] != ')') return false;
            type = *n;
            ++i;
        }
        if (i >= line.size() || line[i] != ':') return false;
        ++i;
        return true;
    }

    bool parseData(std::string_view line, std::size_t i, Value& v) {
        if (i < line.size() && line[i] == '"') {
            v.type = REG_SZ;
            return parseStringData(line, i + 1, v);
        }
        if (startsWith(line, i, "str")) {
            i += 3;
            v.type = REG_SZ;
            if (!parseTypeSuffix(line, i, v.type)) {
                note(Problem::BadNumber);
                return false;
            }
            if (i >= line.size() || line[i] != '"') {
                note(Problem::BadString);
                return false;
            }
            return parseStringData(line, i + 1, v);
        }
        if (startsWith(line, i, "dword:")) {
            i += 6;
            const auto n = parseHexNumber(line, i);
            if (!n || !onlyBlanksFrom(line, i)) {
                note(Problem::BadNumber);
                return false;
            }
            v.type = REG_DWORD;
            for (int shift = 0; shift < 32; shift += 8) {
                v.data.push_back(static_cast<std::uint8_t>((*n >> shift) & 0xFF));
            }
            return true;
        }
        if (startsWith(line, i, "hex")) {
            i += 3;
            v.type = REG_BINARY;
            if (!parseTypeSuffix(line, i, v.type)) {
                note(Problem::BadNumber);
                skipContinuation(line);
                return false;
            }
            return parseHexList(line, i, v.data);
        }
        note(Problem::UnknownDataType);
        return false;
    }

    bool parseHexList(std::string_view line, std::size_t i, std::vector<std::uint8_t>& out) {
        auto fail = [&](Problem p) {
            note(p);
            skipContinuation(line);
            return false;
        };
        out.reserve(out.size() + (line.size() - std::min(i, line.size()) + 1) / 3);
        while (true) {
            i = skipBlanks(line, i);
            if (i == line.size()) return true;
            if (line[i] == '\\') {
                if (!onlyBlanksFrom(line, i + 1)) return fail(Problem::BadHexList);
                std::string_view next;
                if (!nextLine(next)) {
                    note(Problem::ContinuationAtEnd);
                    return false;
                }
                line = next;
                i = 0;
                continue;
            }
            int byte = 0;
            int digits = 0;
            while (i < line.size() && hexDigit(line[i]) >= 0) {
                byte = byte * 16 + hexDigit(line[i]);
                ++i;
                if (++digits > 2) return fail(Problem::BadHexList);
            }
            if (digits == 0) return fail(Problem::BadHexList);
            out.push_back(static_cast<std::uint8_t>(byte));
            i = skipBlanks(line, i);
            if (i < line.size() && line[i] == ',') {
                ++i;
            } else if (i < line.size() && line[i] != '\\') {
                return fail(Problem::BadHexList);
            }
        }
    }

    std::string_view text_;
    Hive& hive_;
    std::size_t pos_ = 0;
    std::size_t lineNumber_ = 0;
    bool seenKey_ = false;
    std::optional<std::uint32_t> current_;
    // The keys the components of the last key line read lead to.
    std::vector<std::uint32_t> lastKeys_;
    // Scratch space kept across lines, so that a line costs no allocations of its own.
    std::u16string keyPath_;
    std::vector<std::u16string_view> keyParts_;
    std::u16string stringData_;
};

Hive parseHive(std::string_view text) {
    Hive hive;
    Parser(text, hive).run();
    return hive;
}

}  // namespace korvalen::platform::hive
