/*
 * Answers queries on a parsed text hive, where keys and values are records of offsets into the
 * file's bytes or into the decoded names kept beside them, and NameView lets one routine read
 * either form. Names compare exactly or without letter case, and hashName gives names that are
 * equal without case the same hash, so the subkey and value indexes filled during parsing can find
 * them. Lookups scan a key's entries in place up to kLinearLookup and otherwise probe a NameIndex,
 * confirming each candidate by its owner and its name. Value data is decoded afresh on each call
 * from the span recorded for it, according to its form.
 */
#include "platform/linux/registry/Hive.h"

#include <cstring>

#include "platform/linux/registry/HiveSyntax.h"
#include "platform/linux/registry/HiveText.h"

namespace korvalen::platform::hive {
namespace {

// Resizes once, then writes each UTF-16 unit as two bytes, low byte first: u"A" appends 0x41,
// 0x00.
void appendUtf16Le(std::vector<std::uint8_t>& data, std::u16string_view text) {
    const std::size_t old = data.size();
    data.resize(old + text.size() * 2);
    std::uint8_t* out = data.data() + old;
    for (char16_t c : text) {
        *out++ = static_cast<std::uint8_t>(c & 0xFF);
        *out++ = static_cast<std::uint8_t>(c >> 8);
    }
}

// Letter case folded the registry's way, with ASCII, by far the most common, handled in line.
char16_t fold(char16_t c) {
    // An ASCII lowercase letter loses 32, so 'a' (0x61) becomes 'A' (0x41); other units below 0x80
    // pass unchanged and the rest go to foldCase.
    if (c < 0x80) return (c >= u'a' && c <= u'z') ? static_cast<char16_t>(c - 32) : c;
    return foldCase(c);
}

unsigned char foldAscii(unsigned char c) { return (c >= 'a' && c <= 'z') ? static_cast<unsigned char>(c - 32) : c; }

}  // namespace

std::u16string NameView::text() const {
    if (wide != nullptr) return {wide, length};
    std::u16string out(length, u'\0');
    // Each stored byte widens to one UTF-16 unit; the cast through unsigned char keeps bytes above
    // 0x7F from sign-extending.
    for (std::size_t k = 0; k < length; ++k) out[k] = static_cast<unsigned char>(bytes[k]);
    return out;
}

bool sameName(const NameView& a, const NameView& b) {
    if (a.length != b.length) return false;
    if (a.bytes != nullptr && b.bytes != nullptr)
        return std::char_traits<char>::compare(a.bytes, b.bytes, a.length) == 0;
    // Reached when either name is decoded text: at() reads both forms, so a byte-kept name still
    // equals a decoded name of the same characters.
    for (std::size_t k = 0; k < a.length; ++k) {
        if (a.at(k) != b.at(k)) return false;
    }
    return true;
}

bool sameNameFolded(const NameView& a, const NameView& b) {
    if (a.length != b.length) return false;
    if (a.bytes != nullptr && b.bytes != nullptr) {
        // Names kept as bytes are ASCII.
        for (std::size_t k = 0; k < a.length; ++k) {
            const auto x = static_cast<unsigned char>(a.bytes[k]);
            const auto y = static_cast<unsigned char>(b.bytes[k]);
            // Equal bytes match at once; only differing ones are folded, so 'k' and 'K' both
            // become 'K' and match.
            if (x != y && foldAscii(x) != foldAscii(y)) return false;
        }
        return true;
    }
    for (std::size_t k = 0; k < a.length; ++k) {
        const char16_t x = a.at(k);
        const char16_t y = b.at(k);
        if (x != y && fold(x) != fold(y)) return false;
    }
    return true;
}

std::uint32_t hashName(std::uint32_t owner, const NameView& name) {
    // Names differing only in letter case must hash alike. A name of ASCII letters hashes eight
    // upper-cased bytes at a time, whichever form it is kept in; a name beyond ASCII can only equal
    // another such name, so any hash of its folded units serves.
    constexpr std::uint64_t kMultiplier = 0x9E3779B97F4A7C15ull;
    // The owner and the length seed the hash, so one name under two different owners usually lands
    // in different slots of the shared index.
    std::uint64_t h = (std::uint64_t{owner} + name.length) * kMultiplier;
    auto mix = [&h](std::uint64_t word) {
        h = (h ^ word) * kMultiplier;
        h ^= h >> 29;
    };
    std::string asciiCopy;
    const char* ascii = name.bytes;
    // A decoded name is folded into an ASCII copy so that it hashes exactly as a byte-kept
    // spelling would; at the first folded unit of 0x80 or above, every folded unit is mixed in
    // singly, marked with 0x10000, instead.
    if (ascii == nullptr) {
        asciiCopy.resize(name.length);
        for (std::size_t k = 0; k < name.length; ++k) {
            const char16_t c = fold(name.wide[k]);
            if (c >= 0x80) {
                for (std::size_t j = 0; j < name.length; ++j) mix(fold(name.wide[j]) | 0x10000u);
                return static_cast<std::uint32_t>(h ^ (h >> 32));
            }
            asciiCopy[k] = static_cast<char>(c);
        }
        ascii = asciiCopy.data();
    }
    auto upper = [](std::uint64_t w) {
        // Bytes from 'a' to 'z' lose their 0x20 bit; all bytes are below 0x80, so nothing borrows.
        constexpr std::uint64_t kOnes = 0x0101010101010101ull;
        const std::uint64_t t = w | (kOnes * 0x80);
        // With bit 7 forced on in every byte, t minus 'a' keeps bit 7 only in bytes of 'a' or
        // above, and t minus ('z' + 1) clears it only in bytes up to 'z'; for 'q' (0x71): 0xF1 -
        // 0x61 = 0x90 keeps it, 0xF1 - 0x7B = 0x76 clears it, so 0x80 survives, shifts to 0x20 and
        // XOR gives 0x51, 'Q'.
        const std::uint64_t lower = (t - kOnes * 'a') & ~(t - kOnes * ('z' + 1)) & (kOnes * 0x80);
        return w ^ (lower >> 2);
    };
    std::size_t k = 0;
    for (; k + 8 <= name.length; k += 8) {
        std::uint64_t w = 0;
        std::memcpy(&w, ascii + k, 8);
        mix(upper(w));
    }
    // A tail under 8 bytes goes into a zeroed word, and zero bytes are left unchanged by upper: a
    // name of 11 bytes mixes one full word, then a word holding 3 bytes.
    if (k < name.length) {
        std::uint64_t w = 0;
        std::memcpy(&w, ascii + k, name.length - k);
        mix(upper(w));
    }
    return static_cast<std::uint32_t>(h ^ (h >> 32));
}

void NameIndex::insert(std::uint32_t hash, std::uint32_t payload) {
    // Kept at most half full, so probe runs stay short.
    if ((used_ + 1) * 2 > slots_.size()) {
        // Grows to 64 slots first, then doubles, so the size stays a power of two and hash & mask
        // picks a slot; with 32 used of 64, the 33rd insert moves everything to 128 slots.
        // Reinserting old entries cannot grow again, since the new table is at most a quarter
        // full.
        LargeTable<Slot> old(slots_.empty() ? 64 : slots_.size() * 2);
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

// Record 0 exists from construction, so kRoot is valid even when nothing is parsed, and its empty
// name makes keyName return an empty string.
Hive::Hive() { keys_.emplace_back(); }

NameView Hive::keyNameView(std::uint32_t key) const {
    const KeyRecord& k = keys_[key];
    if ((k.flags & kWideName) != 0) return {nullptr, wideNames_.data() + k.nameOffset, k.nameLength};
    return {text_.data() + k.nameOffset, nullptr, k.nameLength};
}

NameView Hive::valueNameView(const ValueRecord& v) const {
    if (v.wideName) return {nullptr, wideNames_.data() + v.nameOffset, v.nameLength};
    return {text_.data() + v.nameOffset, nullptr, v.nameLength};
}

std::span<const std::uint32_t> Hive::subkeys(std::uint32_t key) const {
    const KeyRecord& k = keys_[key];
    // A key without subkeys gives an empty span without pointing into children_.
    if (k.childCount == 0) return {};
    return {children_.data() + k.childBegin, k.childCount};
}

std::u16string Hive::className(std::uint32_t key) const {
    const auto it = classes_.find(key);
    return it == classes_.end() ? std::u16string() : it->second;
}

std::int64_t Hive::modified(std::uint32_t key) const {
    const std::uint32_t at = keys_[key].timeOffset;
    if (at == kNone) return 0;
    std::int64_t seconds = 0;
    // Reads decimal digits from timeOffset until a non-digit or the end of the text, at most 18 of
    // them so the sum stays below the int64 limit; "123 " gives 123, and a key line without digits
    // gives 0.
    for (std::size_t i = at, digits = 0; i < text_.size() && text_[i] >= '0' && text_[i] <= '9' && digits < 18;
         ++i, ++digits) {
        seconds = seconds * 10 + (text_[i] - '0');
    }
    return seconds;
}

std::u16string Hive::valueName(std::uint32_t key, std::size_t position) const {
    return valueNameView(values_[keys_[key].valueBegin + position]).text();
}

Value Hive::value(std::uint32_t key, std::size_t position) const {
    const ValueRecord& r = values_[keys_[key].valueBegin + position];
    Value v;
    v.name = valueNameView(r).text();
    v.type = r.type;
    const std::string_view raw = bytes(r.dataOffset, r.dataLength);
    switch (r.form) {
        case DataForm::PlainString: {
            // Each byte becomes one UTF-16LE unit with a zero high byte, and the extra two zero
            // bytes are the NUL: "ab" gives 61 00 62 00 00 00.
            v.data.assign((raw.size() + 1) * 2, 0);
            for (std::size_t k = 0; k < raw.size(); ++k) v.data[2 * k] = static_cast<std::uint8_t>(raw[k]);
            break;
        }
        case DataForm::EscapedString: {
            std::u16string text;
            // Decodes up to the closing quote, then appends the NUL that Value::data keeps for
            // strings.
            syntax::unescape(raw, 0, '"', text);
            text += u'\0';
            appendUtf16Le(v.data, text);
            break;
        }
        case DataForm::Dword:
            // A dword's number sits in dataOffset itself and is written low byte first: 0x12345678
            // gives 78 56 34 12.
            for (int shift = 0; shift < 32; shift += 8) {
                v.data.push_back(static_cast<std::uint8_t>((r.dataOffset >> shift) & 0xFF));
            }
            break;
        case DataForm::HexList: {
            // The recorded span may run over several lines, so a line cursor over it lets
            // readHexList follow the continuation lines as it did when checking.
            syntax::LineCursor lines{raw};
            std::string_view line;
            if (lines.next(line)) syntax::readHexList(line, 0, lines, &v.data);
            break;
        }
    }
    return v;
}

std::optional<std::uint32_t> Hive::findSubkey(std::uint32_t parent, std::u16string_view name) const {
    const NameView wanted{nullptr, name.data(), name.size()};
    const KeyRecord& p = keys_[parent];
    if (p.childCount <= kLinearLookup) {
        for (std::uint32_t sub : subkeys(parent)) {
            if (sameNameFolded(keyNameView(sub), wanted)) return sub;
        }
        return std::nullopt;
    }
    // Names of other parents can share a hash, so each candidate must also have this parent before
    // its name is compared.
    return subkeyIndex_.find(hashName(parent, wanted), [&](std::uint32_t index) {
        return keys_[index].parent == parent && sameNameFolded(keyNameView(index), wanted);
    });
}

std::optional<std::size_t> Hive::findValue(std::uint32_t key, std::u16string_view name) const {
    const NameView wanted{nullptr, name.data(), name.size()};
    const KeyRecord& k = keys_[key];
    if (k.valueCount <= kLinearLookup) {
        for (std::size_t p = 0; p < k.valueCount; ++p) {
            if (sameNameFolded(valueNameView(values_[k.valueBegin + p]), wanted)) return p;
        }
        return std::nullopt;
    }
    const auto found = valueIndex_.find(hashName(key, wanted), [&](std::uint32_t index) {
        // Index payloads are positions in values_ as a whole, so only those inside this key's
        // range are accepted, and the result is made relative to valueBegin.
        return index >= k.valueBegin && index - k.valueBegin < k.valueCount &&
               sameNameFolded(valueNameView(values_[index]), wanted);
    });
    if (!found) return std::nullopt;
    return *found - k.valueBegin;
}

}  // namespace korvalen::platform::hive
