#include "platform/linux/registry/HiveParser.h"

#include <unordered_map>
#include <utility>

#include "platform/Registry.h"
#include "platform/linux/registry/HiveSyntax.h"

namespace korvalen::platform::hive {
namespace {

using syntax::HexResult;
using syntax::onlyBlanksFrom;
using syntax::skipBlanks;

constexpr std::string_view kSignature = "WINE REGISTRY Version 2";
// A file of garbage would otherwise note a problem for every line it has.
constexpr std::size_t kMaxDiagnostics = 1000;
// Offsets into the file are 32-bit, and one value less marks "none".
constexpr std::size_t kMaxTextSize = 0xFFFFFFFEu;

bool startsWith(std::string_view s, std::size_t i, std::string_view prefix) {
    return s.substr(i, prefix.size()) == prefix;
}

}  // namespace

class Parser {
public:
    static Hive parse(HiveBytes bytes) {
        Hive hive;
        hive.text_ = std::move(bytes);
        Parser(hive).run();
        return hive;
    }

private:
    explicit Parser(Hive& hive) : hive_(hive), text_(hive.text_.data(), hive.text_.size()) { lines_.text = text_; }

    void run() {
        if (text_.size() > kMaxTextSize) {
            note(Problem::TooLarge);
            HiveBytes().swap(hive_.text_);
            return;
        }
        std::string_view line;
        if (!lines_.next(line) || line != kSignature) {
            note(Problem::BadHeader);
            HiveBytes().swap(hive_.text_);
            return;
        }
        hive_.headerValid_ = true;
        reserve();
        nextSibling_.push_back(Hive::kRoot);
        while (lines_.next(line)) handleLine(line);
        finish();
    }

    using KeyRecord = Hive::KeyRecord;
    using ValueRecord = Hive::ValueRecord;
    using DataForm = Hive::DataForm;
    static constexpr std::uint32_t kNone = Hive::kNone;

    std::uint32_t offsetOf(const char* p) const { return static_cast<std::uint32_t>(p - text_.data()); }

    // Room for as many keys and values as a hive of this size holds at most in practice, so that
    // the tables never move while they fill. Room that is not filled is never touched, so it costs
    // address space only; an odd file beyond the estimate just grows the tables.
    void reserve() {
        const std::size_t keys = text_.size() / 32 + 1;
        const std::size_t values = text_.size() / 24 + 1;
        hive_.keys_.reserve(keys);
        nextSibling_.reserve(keys);
        hive_.values_.reserve(values);
        nextValue_.reserve(values);
    }

    void note(Problem p) {
        if (hive_.diagnostics_.size() < kMaxDiagnostics) hive_.diagnostics_.push_back({lines_.count, p});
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
        if (current_ == kNone) return;
        if (line == "#link" || startsWith(line, 0, "#link ")) {
            hive_.keys_[current_].flags |= Hive::kLink;
        } else if (startsWith(line, 0, "#class=\"")) {
            std::u16string cls;
            if (syntax::unescape(line, 8, '"', cls) != std::string_view::npos)
                hive_.classes_[current_] = std::move(cls);
        }
        // "#time=" carries the key's write time in finer units; nothing here reads it.
    }

    // Splits a path whose components hold plain ASCII, separated by escaped backslashes, into
    // views of the file. False when the path needs decoding first.
    bool splitPlainPath(std::string_view path, bool& rejected) {
        keyParts_.clear();
        if (path.empty()) return true;
        std::size_t start = 0;
        auto push = [&](std::size_t end) {
            keyParts_.push_back({path.data() + start, nullptr, end - start});
            if (end == start) {
                note(Problem::BadKeyLine);
                rejected = true;
            } else if (keyParts_.size() > kMaxKeyDepth) {
                note(Problem::KeyTooDeep);
                rejected = true;
            }
            return !rejected;
        };
        // The path holds no "]" (it ends before the first unescaped one), so only backslashes and
        // bytes above 0x7F stop the search.
        for (std::size_t i = syntax::skipPlainBytes(path, 0, ']'); i < path.size();
             i = syntax::skipPlainBytes(path, i, ']')) {
            // A backslash always has a byte after it, as the path ends before an unescaped "]".
            if (path[i] != '\\' || path[i + 1] != '\\') return false;
            if (!push(i)) return true;
            i += 2;
            start = i;
        }
        push(path.size());
        return true;
    }

    // The same for a path with escapes or other text: decoded first, then split.
    void splitDecodedPath(std::string_view line, bool& rejected) {
        keyParts_.clear();
        keyPath_.clear();
        syntax::unescape(line, 1, ']', keyPath_);
        if (keyPath_.empty()) return;
        std::u16string_view rest(keyPath_);
        while (true) {
            const std::size_t sep = rest.find(u'\\');
            const std::u16string_view part = rest.substr(0, sep);
            keyParts_.push_back({nullptr, part.data(), part.size()});
            if (part.empty()) {
                note(Problem::BadKeyLine);
                rejected = true;
                return;
            }
            if (keyParts_.size() > kMaxKeyDepth) {
                note(Problem::KeyTooDeep);
                rejected = true;
                return;
            }
            if (sep == std::u16string_view::npos) break;
            rest.remove_prefix(sep + 1);
        }
    }

    void handleKey(std::string_view line) {
        seenKey_ = true;
        current_ = kNone;
        bool plain = false;
        const std::size_t close = syntax::findTerminator(line, 1, ']', plain);
        if (close == std::string_view::npos) {
            note(Problem::BadKeyLine);
            return;
        }
        bool rejected = false;
        if (!splitPlainPath(line.substr(1, close - 1), rejected)) splitDecodedPath(line, rejected);
        if (rejected) return;
        // Key lines come sorted, so a path mostly repeats the leading components of the one before.
        std::size_t same = 0;
        // A component spelt exactly as the key's own name is that key: no two subkeys of one key
        // differ only in letter case.
        while (same < keyParts_.size() && same < lastKeys_.size() &&
               sameName(keyParts_[same], hive_.keyNameView(lastKeys_[same]))) {
            ++same;
        }
        lastKeys_.resize(same);
        std::uint32_t key = same == 0 ? Hive::kRoot : lastKeys_[same - 1];
        for (std::size_t k = same; k < keyParts_.size(); ++k) {
            key = subkeyOrCreate(key, keyParts_[k]);
            lastKeys_.push_back(key);
        }
        const std::size_t i = skipBlanks(line, close + 1);
        const bool digits = i < line.size() && line[i] >= '0' && line[i] <= '9';
        hive_.keys_[key].timeOffset = digits ? offsetOf(line.data() + i) : kNone;
        current_ = key;
    }

    // Children of a key while the file is read: a ring through nextSibling_ whose entry point,
    // childBegin, is the newest child.
    template <typename Visit>
    bool anyChild(const KeyRecord& parent, Visit visit) const {
        if (parent.childCount == 0) return false;
        std::uint32_t child = nextSibling_[parent.childBegin];
        for (std::uint32_t n = 0; n < parent.childCount; ++n, child = nextSibling_[child]) {
            if (visit(child)) return true;
        }
        return false;
    }

    std::optional<std::uint32_t> findChild(std::uint32_t parent, const NameView& name) const {
        const KeyRecord& p = hive_.keys_[parent];
        if (p.childCount <= Hive::kLinearLookup) {
            std::optional<std::uint32_t> found;
            anyChild(p, [&](std::uint32_t child) {
                if (!sameNameFolded(hive_.keyNameView(child), name)) return false;
                found = child;
                return true;
            });
            return found;
        }
        return hive_.subkeyIndex_.find(hashName(parent, name), [&](std::uint32_t index) {
            return hive_.keys_[index].parent == parent && sameNameFolded(hive_.keyNameView(index), name);
        });
    }

    std::uint32_t subkeyOrCreate(std::uint32_t parent, const NameView& name) {
        if (auto found = findChild(parent, name)) return *found;
        const auto index = static_cast<std::uint32_t>(hive_.keys_.size());
        KeyRecord k;
        k.parent = parent;
        k.nameLength = static_cast<std::uint32_t>(name.length);
        if (name.bytes != nullptr) {
            k.nameOffset = offsetOf(name.bytes);
        } else {
            k.nameOffset = static_cast<std::uint32_t>(hive_.wideNames_.size());
            hive_.wideNames_.append(name.wide, name.length);
            k.flags |= Hive::kWideName;
        }
        hive_.keys_.push_back(k);
        nextSibling_.push_back(index);
        KeyRecord& p = hive_.keys_[parent];
        if (p.childCount != 0) {
            nextSibling_[index] = nextSibling_[p.childBegin];
            nextSibling_[p.childBegin] = index;
        }
        p.childBegin = index;
        ++p.childCount;
        // Small keys are searched in place; a key outgrowing that gets all its subkeys indexed.
        if (p.childCount == Hive::kLinearLookup + 1) {
            anyChild(p, [&](std::uint32_t child) {
                hive_.subkeyIndex_.insert(hashName(parent, hive_.keyNameView(child)), child);
                return false;
            });
        } else if (p.childCount > Hive::kLinearLookup + 1) {
            hive_.subkeyIndex_.insert(hashName(parent, hive_.keyNameView(index)), index);
        }
        return index;
    }

    // Skips the continuation lines of a hex list that could not be read.
    void skipContinuation(std::string_view line) {
        std::string_view next;
        while (!line.empty() && line.back() == '\\' && lines_.next(next)) line = next;
    }

    void handleValue(std::string_view line) {
        ValueRecord v;
        std::size_t i = 0;
        valueName_.clear();
        if (line[0] == '@') {
            i = 1;
        } else {
            bool plain = false;
            const std::size_t end = syntax::findTerminator(line, 1, '"', plain);
            if (end == std::string_view::npos) {
                note(Problem::BadValueName);
                return;
            }
            if (plain) {
                v.nameOffset = offsetOf(line.data() + 1);
                v.nameLength = static_cast<std::uint32_t>(end - 1);
            } else {
                syntax::unescape(line, 1, '"', valueName_);
                v.wideName = true;
            }
            i = end + 1;
        }
        i = skipBlanks(line, i);
        if (i == line.size() || line[i] != '=') {
            note(Problem::BadValueName);
            skipContinuation(line);
            return;
        }
        i = skipBlanks(line, i + 1);
        if (!parseData(line, i, v)) return;
        if (current_ == kNone) {
            note(Problem::ValueOutsideKey);
            return;
        }
        setValue(current_, v);
    }

    NameView pendingName(const ValueRecord& v) const {
        if (v.wideName) return {nullptr, valueName_.data(), valueName_.size()};
        return {text_.data() + v.nameOffset, nullptr, v.nameLength};
    }

    // Values of a key while the file is read: a ring through nextValue_ entered at valueBegin,
    // the newest value.
    template <typename Visit>
    bool anyValue(const KeyRecord& key, Visit visit) const {
        if (key.valueCount == 0) return false;
        std::uint32_t value = nextValue_[key.valueBegin];
        for (std::uint32_t n = 0; n < key.valueCount; ++n, value = nextValue_[value]) {
            if (visit(value)) return true;
        }
        return false;
    }

    std::optional<std::uint32_t> findValue(std::uint32_t key, const NameView& name) const {
        const KeyRecord& k = hive_.keys_[key];
        if (k.valueCount <= Hive::kLinearLookup) {
            std::optional<std::uint32_t> found;
            anyValue(k, [&](std::uint32_t value) {
                if (!sameNameFolded(hive_.valueNameView(hive_.values_[value]), name)) return false;
                found = value;
                return true;
            });
            return found;
        }
        return hive_.valueIndex_.find(hashName(key, name), [&](std::uint32_t index) {
            return valueOwner(index) == key && sameNameFolded(hive_.valueNameView(hive_.values_[index]), name);
        });
    }

    std::uint32_t valueOwner(std::uint32_t value) const {
        const auto it = indexedValueOwner_.find(value);
        return it == indexedValueOwner_.end() ? kNone : it->second;
    }

    void setValue(std::uint32_t key, ValueRecord v) {
        // A name given twice in one key: the later data wins, the first position stays.
        if (const auto found = findValue(key, pendingName(v))) {
            ValueRecord& target = hive_.values_[*found];
            target.type = v.type;
            target.dataOffset = v.dataOffset;
            target.dataLength = v.dataLength;
            target.form = v.form;
            return;
        }
        if (v.wideName) {
            v.nameOffset = static_cast<std::uint32_t>(hive_.wideNames_.size());
            v.nameLength = static_cast<std::uint32_t>(valueName_.size());
            hive_.wideNames_ += valueName_;
        }
        const auto index = static_cast<std::uint32_t>(hive_.values_.size());
        hive_.values_.push_back(v);
        nextValue_.push_back(index);
        KeyRecord& k = hive_.keys_[key];
        if (k.valueCount != 0) {
            if (k.valueBegin + 1 != index) valuesScattered_ = true;
            nextValue_[index] = nextValue_[k.valueBegin];
            nextValue_[k.valueBegin] = index;
        }
        k.valueBegin = index;
        ++k.valueCount;
        if (k.valueCount == Hive::kLinearLookup + 1) {
            anyValue(k, [&](std::uint32_t value) {
                indexedValueOwner_.emplace(value, key);
                hive_.valueIndex_.insert(hashName(key, hive_.valueNameView(hive_.values_[value])), value);
                return false;
            });
        } else if (k.valueCount > Hive::kLinearLookup + 1) {
            indexedValueOwner_.emplace(index, key);
            hive_.valueIndex_.insert(hashName(key, hive_.valueNameView(v)), index);
        }
    }

    bool parseStringData(std::string_view line, std::size_t i, ValueRecord& v) {
        bool plain = false;
        const std::size_t end = syntax::findTerminator(line, i, '"', plain);
        if (end == std::string_view::npos || !onlyBlanksFrom(line, end + 1)) {
            note(Problem::BadString);
            return false;
        }
        v.dataOffset = offsetOf(line.data() + i);
        v.dataLength = static_cast<std::uint32_t>(end - i);
        v.form = plain ? DataForm::PlainString : DataForm::EscapedString;
        return true;
    }

    // Reads "(N):" at line[i] (after "str" or "hex"); advances i.
    static bool parseTypeSuffix(std::string_view line, std::size_t& i, std::uint32_t& type) {
        if (i < line.size() && line[i] == '(') {
            ++i;
            const auto n = syntax::parseHexNumber(line, i);
            if (!n || i >= line.size() || line[i] != ')') return false;
            type = *n;
            ++i;
        }
        if (i >= line.size() || line[i] != ':') return false;
        ++i;
        return true;
    }

    bool parseData(std::string_view line, std::size_t i, ValueRecord& v) {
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
            const auto n = syntax::parseHexNumber(line, i);
            if (!n || !onlyBlanksFrom(line, i)) {
                note(Problem::BadNumber);
                return false;
            }
            v.type = REG_DWORD;
            v.form = DataForm::Dword;
            v.dataOffset = *n;
            v.dataLength = 4;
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
            // Checked now, decoded when asked for: the list is kept as the span of file it covers.
            const std::uint32_t start = offsetOf(line.data() + i);
            switch (syntax::readHexList(line, i, lines_, nullptr)) {
                case HexResult::Ok:
                    v.form = DataForm::HexList;
                    v.dataOffset = start;
                    v.dataLength = offsetOf(line.data() + line.size()) - start;
                    return true;
                case HexResult::Bad:
                    note(Problem::BadHexList);
                    skipContinuation(line);
                    return false;
                case HexResult::ContinuationAtEnd: note(Problem::ContinuationAtEnd); return false;
            }
        }
        note(Problem::UnknownDataType);
        return false;
    }

    // Lays each key's subkeys and values out together, now that no more are added.
    void finish() {
        auto& keys = hive_.keys_;
        std::uint32_t next = 0;
        for (KeyRecord& k : keys) {
            k.childBegin = next;
            next += k.childCount;
            k.childCount = 0;
        }
        // Keys were made in the order the file names them, which is the order of each key's subkeys.
        hive_.children_.resize(next);
        for (std::uint32_t index = 1; index < keys.size(); ++index) {
            KeyRecord& p = keys[keys[index].parent];
            hive_.children_[p.childBegin + p.childCount++] = index;
        }
        LargeTable<std::uint32_t>().swap(nextSibling_);

        if (!valuesScattered_) {
            for (KeyRecord& k : keys) {
                if (k.valueCount != 0) k.valueBegin = k.valueBegin + 1 - k.valueCount;
            }
        } else {
            // A key named twice has its values in two places: gathered, and indexed again.
            LargeTable<ValueRecord> ordered;
            ordered.reserve(hive_.values_.size());
            hive_.valueIndex_.clear();
            for (std::uint32_t key = 0; key < keys.size(); ++key) {
                KeyRecord& k = keys[key];
                const auto begin = static_cast<std::uint32_t>(ordered.size());
                anyValue(k, [&](std::uint32_t value) {
                    ordered.push_back(hive_.values_[value]);
                    return false;
                });
                k.valueBegin = begin;
                if (k.valueCount > Hive::kLinearLookup) {
                    for (std::uint32_t v = begin; v < begin + k.valueCount; ++v) {
                        hive_.valueIndex_.insert(hashName(key, hive_.valueNameView(ordered[v])), v);
                    }
                }
            }
            hive_.values_.swap(ordered);
        }
        LargeTable<std::uint32_t>().swap(nextValue_);
    }

    Hive& hive_;
    std::string_view text_;
    syntax::LineCursor lines_;
    bool seenKey_ = false;
    std::uint32_t current_ = kNone;
    bool valuesScattered_ = false;
    // The keys the components of the last key line read lead to.
    std::vector<std::uint32_t> lastKeys_;
    LargeTable<std::uint32_t> nextSibling_;
    LargeTable<std::uint32_t> nextValue_;
    // The owners of the values the index holds, so that a name shared by two keys' values under
    // one hash is told apart.
    std::unordered_map<std::uint32_t, std::uint32_t> indexedValueOwner_;
    // Scratch space kept across lines, so that a line costs no allocations of its own.
    std::u16string keyPath_;
    std::vector<NameView> keyParts_;
    std::u16string valueName_;
};

Hive parseHive(HiveBytes bytes) { return Parser::parse(std::move(bytes)); }

Hive parseHive(std::string_view text) { return parseHive(HiveBytes(text.begin(), text.end())); }

}  // namespace korvalen::platform::hive
