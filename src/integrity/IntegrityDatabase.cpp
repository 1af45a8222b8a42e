/*
 * Reads the integrity database into at most five section texts and looks up key values in them
 * without regard to case. LoadIntegrityFile splits the file, stores each section's text and name
 * in program.state, and builds an IntegritySectionIndex over each text. GetIntegrityValue finds
 * the section by name, then either searches its text literally or asks the index, rebuilding the
 * index when it no longer matches the stored string. An index holds offsets into the exact string
 * it was built from. Load and lookup both call program.doEvents, which lets other code run.
 */
#include "integrity/IntegrityDatabase.h"

#include <algorithm>
#include <array>

#include "platform/RuntimeError.h"
#include "text/Text.h"

namespace korvalen {

namespace {

constexpr std::string_view kCrLf = "\r\n";
// A value runs to the next "*E" CR LF, with E in either case, or else to the end of the text.
constexpr std::string_view kValueEnd = "*E\r\n";
// Texts no longer than this are copied into the index so that builtFrom can compare contents as
// well as address and size.
constexpr std::size_t kShortText = 256;

std::size_t trimmedBegin(std::string_view t, std::size_t begin, std::size_t end) {
    while (begin < end && t[begin] == ' ') ++begin;
    return begin;
}

std::size_t trimmedEnd(std::string_view t, std::size_t begin, std::size_t end) {
    while (end > begin && t[end - 1] == ' ') --end;
    return end;
}

}  // namespace

// The text starts with "[", and the name runs from after it up to "]". For example,
// "[Files]\r\nk=1" gives "Files", and empty text gives an empty name.
std::string IntegritySectionNameOf(std::string_view sectionText) {
    if (sectionText.empty()) return {};
    std::size_t end = sectionText.find(']');
    // A header without "]": the name runs to the end of its line.
    if (end == std::string_view::npos) end = std::min(sectionText.find_first_of("\r\n"), sectionText.size());
    return std::string(sectionText.substr(1, end - 1));
}

// Finds the section header case-insensitively, then scans forward for a CR LF followed by the key.
// The text before the next "=" must equal the key once trimmed. The value is the trimmed text
// after "=" up to the next value end.
std::optional<std::string> LiteralIntegrityValue(std::string_view text, std::string_view section,
                                                 std::string_view key) {
    const std::string header = "[" + std::string(section) + "]";
    std::size_t p = text::findIgnoreCase(text, header);
    if (p == std::string_view::npos) return std::nullopt;
    const std::string pattern = std::string(kCrLf) + std::string(key);
    for (;;) {
        const std::size_t found = text::findIgnoreCase(text, pattern, p);
        if (found == std::string_view::npos) return std::nullopt;
        const std::size_t s = found + 2;
        const std::size_t e = text.find('=', s);
        if (e == std::string_view::npos) return std::nullopt;
        // A prefix hit fails here, such as key "AB" on the line "ABC=1", and the search resumes
        // from the next CR LF.
        if (!text::equalsIgnoreCase(text::trimBlanks(text.substr(s, e - s)), key)) {
            p = text.find(kCrLf, s);
            if (p == std::string_view::npos) return std::nullopt;
            continue;
        }
        const std::size_t star = text::findIgnoreCase(text, kValueEnd, e + 1);
        const std::size_t end = star == std::string_view::npos ? text.size() : star;
        return text::trimBlanks(text.substr(e + 1, end - e - 1));
    }
}

// An empty key, or one with edge blanks, CR, LF or "=", can never be stored by the index's line
// parse, so GetIntegrityValue sends it to the literal search.
bool IntegritySectionIndex::isOrdinaryKey(std::string_view key) {
    return !key.empty() && key.front() != ' ' && key.back() != ' ' &&
           key.find_first_of("\r\n=") == std::string_view::npos;
}

namespace {

const std::array<unsigned char, 256>& upperTable() {
    // The table is built once, on first call, and shared by hashing and comparison, so both fold
    // case alike.
    static const auto table = [] {
        std::array<unsigned char, 256> t{};
        for (int c = 0; c < 256; ++c) t[static_cast<std::size_t>(c)] = static_cast<unsigned char>(text::toUpper(static_cast<char>(c)));
        return t;
    }();
    return table;
}

// Hashes the upper-cased bytes, so keys that differ only in case hash alike.
std::uint32_t hashUpper(std::string_view key) {
    const auto& upper = upperTable();
    std::uint32_t h = 2166136261u;
    for (const char c : key) h = (h ^ upper[static_cast<unsigned char>(c)]) * 16777619u;
    return h;
}

bool equalUpper(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    const auto& upper = upperTable();
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (upper[static_cast<unsigned char>(a[i])] != upper[static_cast<unsigned char>(b[i])]) return false;
    }
    return true;
}

// findIgnoreCase(t, "*E\r\n", from): no other byte upper-cases to "*", "E", CR or LF than those
// and "e", so a plain search for "*" serves.
std::size_t findValueEnd(std::string_view t, std::size_t from) {
    // The check p + 3 < size makes sure all four bytes exist before any is read.
    for (std::size_t p = t.find('*', from); p != std::string_view::npos; p = t.find('*', p + 1)) {
        if (p + 3 < t.size() && (t[p + 1] == 'E' || t[p + 1] == 'e') && t[p + 2] == '\r' && t[p + 3] == '\n') return p;
    }
    return std::string_view::npos;
}

}  // namespace

// Open-addressed probe. It returns the first empty slot for a key not yet indexed, or nothing when
// an equal key is already stored. A slot is 0 when empty; otherwise it holds the hash in its high
// 32 bits and the entry number plus one in its low 32 bits. The capacity is a power of two kept
// above the entry count, so the mask wraps the probe and an empty slot is always reached.
std::optional<std::size_t> IntegritySectionIndex::slotOf(std::string_view key, std::uint32_t hash) const {
    const std::size_t mask = slots_.size() - 1;
    const std::string_view t(data_, size_);
    for (std::size_t i = hash & mask;; i = (i + 1) & mask) {
        const std::uint64_t slot = slots_[i];
        if (slot == 0) return i;
        if (static_cast<std::uint32_t>(slot >> 32) == hash) {
            const Entry& e = entries_[static_cast<std::size_t>(slot & 0xFFFFFFFFu) - 1];
            if (equalUpper(t.substr(e.keyBegin, e.keyEnd - e.keyBegin), key)) return std::nullopt;
        }
    }
}

// Only t's address and size are kept, so t must stay alive and unchanged while the index is used.
IntegritySectionIndex::IntegritySectionIndex(std::string_view name, std::string_view t)
    : data_(t.data()), size_(t.size()) {
    if (t.size() <= kShortText) shortText_ = std::string(t);
    const std::size_t p = text::findIgnoreCase(t, "[" + std::string(name) + "]");
    if (p == std::string_view::npos) return;

    // The number of CR LFs from the header on bounds the entries. It sizes the table and the
    // reservation, and the loop below stops at it.
    std::size_t lines = 0;
    for (std::size_t crlf = t.find(kCrLf, p); crlf != std::string_view::npos; crlf = t.find(kCrLf, crlf + 2)) ++lines;
    // Entry numbers must fit the slot's low half; no real database comes near.
    lines = std::min<std::size_t>(lines, 0xFFFFFFF0u);
    std::size_t capacity = 16;
    while (capacity < lines + lines / 2) capacity *= 2;
    slots_.assign(capacity, 0);
    entries_.reserve(lines);

    // The literal search visits, in order, every line start after a CR LF at or past p, and takes
    // the first line whose text before its first "=" is the key followed only by blanks. An
    // ordinary key holds no CR, LF or "=", so such a line has its "=" on the same line; lines whose
    // "=" lies further on can match no ordinary key and are skipped.
    std::size_t star = std::string_view::npos;
    bool starKnown = false;
    for (std::size_t crlf = t.find(kCrLf, p); crlf != std::string_view::npos && entries_.size() < lines;
         crlf = t.find(kCrLf, crlf + 2)) {
        const std::size_t line = crlf + 2;
        std::size_t q = line;
        while (q < t.size() && t[q] != '=' && t[q] != '\r' && t[q] != '\n') ++q;
        // A line whose first CR, LF or "=" is not an "=" holds no key and is skipped.
        if (q >= t.size() || t[q] != '=') continue;
        const std::size_t keyEnd = trimmedEnd(t, line, q);
        // Keys that are all blanks or start with a blank are skipped, just as isOrdinaryKey
        // rejects them.
        if (keyEnd == line || t[line] == ' ') continue;
        const std::string_view key = t.substr(line, keyEnd - line);
        const std::uint32_t hash = hashUpper(key);
        const auto slot = slotOf(key, hash);
        if (!slot) continue;  // the first record of a key wins
        // Value ends are found in increasing order, so one forward search serves every line.
        const std::size_t from = q + 1;
        // A value end found earlier is reused while it lies at or after this value's start. Once
        // no value end remains, npos is kept and the text is never searched again.
        if (!starKnown || (star != std::string_view::npos && star < from)) {
            star = findValueEnd(t, from);
            starKnown = true;
        }
        const std::size_t valueEnd = star == std::string_view::npos ? t.size() : star;
        const std::size_t b = trimmedBegin(t, from, valueEnd);
        // The key and its trimmed value are stored as offsets into t.
        entries_.push_back({line, keyEnd, Range{b, trimmedEnd(t, b, valueEnd)}});
        // The entry number is taken after push_back, so it is one-based and a filled slot is never
        // 0.
        slots_[*slot] = (std::uint64_t{hash} << 32) | entries_.size();
    }
}

// A long text counts as the same when its address and size match. A short one must also equal the
// stored copy byte for byte.
bool IntegritySectionIndex::builtFrom(const std::string& text) const {
    if (text.data() != data_ || text.size() != size_) return false;
    return size_ > kShortText || text == shortText_;
}

// Probes like slotOf: an empty slot ends the search, and a hash match is confirmed by comparing
// the upper-cased keys. With no header, the table is empty and nothing is found.
std::optional<IntegritySectionIndex::Range> IntegritySectionIndex::find(std::string_view key) const {
    if (slots_.empty()) return std::nullopt;
    const std::uint32_t hash = hashUpper(key);
    const std::size_t mask = slots_.size() - 1;
    const std::string_view t(data_, size_);
    for (std::size_t i = hash & mask;; i = (i + 1) & mask) {
        const std::uint64_t slot = slots_[i];
        if (slot == 0) return std::nullopt;
        if (static_cast<std::uint32_t>(slot >> 32) != hash) continue;
        const Entry& e = entries_[static_cast<std::size_t>(slot & 0xFFFFFFFFu) - 1];
        if (equalUpper(t.substr(e.keyBegin, e.keyEnd - e.keyBegin), key)) return e.value;
    }
}

// Each section starts at a "[" and runs through the CR LF before the next line that begins with
// "["; the last one runs to the end and sets endsAtText. Text before the first "[" is dropped. For
// example, "x[A]\r\nk=1\r\n[B]\r\n" gives "[A]\r\nk=1\r\n" and "[B]\r\n".
IntegritySections SplitIntegritySections(std::string_view all) {
    IntegritySections out;
    std::string_view remaining = all;
    while (out.texts.size() < 5) {
        const std::size_t open = remaining.find('[');
        if (open == std::string_view::npos) break;
        const std::size_t next = remaining.find("\r\n[", open + 1);
        if (next == std::string_view::npos) {
            out.texts.push_back(remaining.substr(open));
            out.endsAtText = true;
            break;
        }
        out.texts.push_back(remaining.substr(open, next + 2 - open));
        // remaining starts at the LF before the next "[", which the next search for "[" skips
        // past.
        remaining = remaining.substr(next + 1);
    }
    return out;
}

bool LoadIntegrityFile(Program& program, const std::string& path) {
    auto& state = program.state;
    auto& channels = program.channels;
    // The hold channel is closed before reading, whether or not the read then succeeds.
    channels.close(Channel::IntegrityHold);
    std::string all;
    try {
        channels.open(Channel::IntegrityRead, path, platform::OpenMode::Binary);
        all = channels.readToEnd(Channel::IntegrityRead);
    } catch (const platform::RuntimeError&) {
        try {
            channels.close(Channel::IntegrityRead);
        } catch (const platform::RuntimeError&) {
            // Nothing was written on the channel; a failed close changes nothing here.
        }
        // On failure the section state is left untouched, since nothing is stored before the read
        // completes.
        return false;
    }
    program.doEvents();
    channels.close(Channel::IntegrityRead);

    const auto sections = SplitIntegritySections(all);
    for (std::size_t slot = 0; slot < sections.texts.size(); ++slot) {
        // All texts are stored before any index is built in the second loop, because each index
        // points into the string it was built over.
        state.IntegritySectionText[slot] = std::string(sections.texts[slot]);
        const bool last = slot + 1 == sections.texts.size();
        // No yield follows the last section when that section ran to the end of the file.
        if (!last || !sections.endsAtText) program.doEvents();
    }
    for (std::size_t slot = 0; slot < sections.texts.size(); ++slot) {
        const std::string& sectionText = state.IntegritySectionText[slot];
        state.IntegritySectionName[slot] = IntegritySectionNameOf(sectionText);
        state.IntegritySectionIndexes[slot] =
            std::make_shared<const IntegritySectionIndex>(state.IntegritySectionName[slot], sectionText);
    }
    return true;
}

// Returns the one-based slot of the first section whose name matches case-insensitively, or
// nothing.
std::optional<int> FindIntegritySection(const Program& program, std::string_view section) {
    const std::string wanted = text::toUpper(section);
    for (std::size_t k = 0; k < program.state.IntegritySectionName.size(); ++k) {
        if (text::toUpper(program.state.IntegritySectionName[k]) == wanted) return static_cast<int>(k) + 1;
    }
    return std::nullopt;
}

std::string GetIntegrityValue(Program& program, std::string_view key, std::string_view section) {
    const auto k = FindIntegritySection(program, section);
    // An unknown section, like an unknown key, gives an empty string, the same as an empty value.
    if (!k) return {};
    auto& state = program.state;
    const auto slot = static_cast<std::size_t>(*k - 1);
    const std::string& sectionText = state.IntegritySectionText[slot];

    if (!IntegritySectionIndex::isOrdinaryKey(key)) {
        auto value = LiteralIntegrityValue(sectionText, section, key);
        if (!value) return {};
        program.doEvents();
        return *value;
    }
    auto& index = state.IntegritySectionIndexes[slot];
    // The index is rebuilt when it is missing or its string has changed, because its ranges are
    // offsets into that string.
    if (!index || !index->builtFrom(sectionText)) {
        index = std::make_shared<const IntegritySectionIndex>(state.IntegritySectionName[slot], sectionText);
    }
    const auto range = index->find(key);
    if (!range) return {};
    // The yield may reload the memory copy, so the value is taken before it.
    std::string value = sectionText.substr(range->begin, range->end - range->begin);
    program.doEvents();
    return value;
}

}  // namespace korvalen
