#include "integrity/IntegrityDatabase.h"

#include <algorithm>
#include <array>
#include <limits>

#include "platform/ProfileText.h"
#include "platform/RuntimeError.h"
#include "text/Text.h"

namespace korvalen {

namespace {

using platform::NameCase;
namespace profile = platform::profile;

std::uint64_t hashKey(std::string_view key, NameCase keyCase) {
    std::uint64_t h = 14695981039346656037u;
    if (keyCase == NameCase::Ignored) {
        for (const char c : key) h = (h ^ static_cast<unsigned char>(text::toUpper(c))) * 1099511628211u;
    } else {
        for (const char c : key) h = (h ^ static_cast<unsigned char>(c)) * 1099511628211u;
    }
    return h;
}

// The next "*E" (letter case ignored) that ends its line. No other byte upper-cases to "*" or "E"
// than those and "e", so a plain search for "*" serves.
std::size_t findValueEnd(std::string_view t, std::size_t from) {
    for (std::size_t p = t.find('*', from); p != std::string_view::npos; p = t.find('*', p + 1)) {
        if (p + 2 < t.size() && (t[p + 1] == 'E' || t[p + 1] == 'e') && profile::lineEndLength(t, p + 2) > 0) return p;
    }
    return std::string_view::npos;
}

// The key and value of the key line starting at `line`, nullopt for a line without one.
std::optional<IntegrityRecord> recordOfLine(std::string_view text, std::size_t line) {
    const std::string_view content = text.substr(line, profile::lineEndOf(text, line) - line);
    const auto key = profile::lineKey(content);
    if (!key) return std::nullopt;
    if (const auto value = profile::recordValue(content)) {
        return IntegrityRecord{*key, {line + value->begin, line + value->end}};
    }
    // Not a record line: the value runs from the first "=" to the next "*E" that ends a line,
    // wherever that is.
    std::size_t begin = line + content.find('=') + 1;
    std::size_t end = findValueEnd(text, begin);
    if (end == std::string_view::npos) end = text.size();
    while (begin < end && text[begin] == ' ') ++begin;
    while (end > begin && text[end - 1] == ' ') --end;
    return IntegrityRecord{*key, {begin, end}};
}

// The first line after the "[name]" header of a section's text, npos when there is none.
std::size_t firstLineAfterHeader(std::string_view text, std::string_view name) {
    std::string wanted;
    wanted.append("[").append(name).append("]");
    const std::size_t header = text::findIgnoreCase(text, wanted);
    if (header == std::string_view::npos) return header;
    return profile::nextLineStart(text, header);
}

// Calls visit(line start) for every line from `first` on; stops when visit returns true.
template <class Visit>
void forEachLine(std::string_view text, std::size_t first, Visit visit) {
    for (std::size_t line = first; line != std::string_view::npos; line = profile::nextLineStart(text, line)) {
        if (visit(line)) return;
    }
}

std::optional<IntegrityValueRange> literalFind(std::string_view text, std::string_view section, std::string_view key,
                                               NameCase keyCase) {
    std::optional<IntegrityValueRange> found;
    forEachLine(text, firstLineAfterHeader(text, section), [&](std::size_t line) {
        const auto record = recordOfLine(text, line);
        if (record && profile::sameKey(record->key, key, keyCase)) found = record->value;
        return found.has_value();
    });
    return found;
}

}  // namespace

std::string IntegritySectionNameOf(std::string_view sectionText) {
    if (sectionText.empty()) return {};
    std::size_t end = sectionText.find(']');
    // A header without "]": the name runs to the end of its line.
    if (end == std::string_view::npos) end = std::min(sectionText.find_first_of("\r\n"), sectionText.size());
    return std::string(sectionText.substr(1, end - 1));
}

std::optional<std::string> LiteralIntegrityValue(std::string_view text, std::string_view section, std::string_view key,
                                                 NameCase keyCase) {
    const auto range = literalFind(text, section, key, keyCase);
    if (!range) return std::nullopt;
    return std::string(text.substr(range->begin, range->end - range->begin));
}

IntegritySectionIndex::IntegritySectionIndex(std::string_view name, std::string_view text, NameCase keyCase)
    : text_(text), keyCase_(keyCase), firstLine_(firstLineAfterHeader(text, name)) {
    if (firstLine_ == std::string_view::npos) return;
    // Line positions are held in 32 bits; a larger text is searched line by line.
    if (text.size() >= std::numeric_limits<std::uint32_t>::max()) {
        literalOnly_ = true;
        return;
    }
    // At most one record a line; a load of at most four in five keeps probe runs short.
    const auto lines =
        static_cast<std::size_t>(std::count_if(text.begin() + static_cast<std::ptrdiff_t>(firstLine_), text.end(),
                                               [](char c) { return c == '\n' || c == '\r'; })) +
        1;
    const std::size_t capacity = lines + lines / 4 + 1;
    lines_.assign(capacity, 0);
    tags_.assign(capacity, 0);
    forEachLine(text, firstLine_, [&](std::size_t line) {
        const auto record = recordOfLine(text, line);
        if (!record) return false;
        const std::uint64_t hash = hashKey(record->key, keyCase_);
        std::size_t slot = slotOf(hash);
        for (; lines_[slot] != 0; slot = slot + 1 == capacity ? 0 : slot + 1) {
            if (holds(slot, hash, record->key, nullptr)) return false;  // the first record of a key wins
        }
        lines_[slot] = static_cast<std::uint32_t>(line + 1);
        tags_[slot] = static_cast<std::uint8_t>(hash >> 56);
        return false;
    });
}

std::size_t IntegritySectionIndex::slotOf(std::uint64_t hash) const {
    return static_cast<std::size_t>(((hash & 0xFFFFFFFFu) * lines_.size()) >> 32);
}

std::optional<IntegrityRecord> IntegritySectionIndex::recordAt(std::size_t line) const {
    return recordOfLine(text_, line);
}

bool IntegritySectionIndex::holds(std::size_t slot, std::uint64_t hash, std::string_view key,
                                  IntegrityValueRange* value) const {
    if (tags_[slot] != static_cast<std::uint8_t>(hash >> 56)) return false;
    const auto record = recordAt(lines_[slot] - 1);
    if (!record || !platform::profile::sameKey(record->key, key, keyCase_)) return false;
    if (value != nullptr) *value = record->value;
    return true;
}

std::optional<IntegrityValueRange> IntegritySectionIndex::find(std::string_view key) const {
    if (literalOnly_) {
        std::optional<IntegrityValueRange> found;
        forEachLine(text_, firstLine_, [&](std::size_t line) {
            const auto record = recordAt(line);
            if (record && profile::sameKey(record->key, key, keyCase_)) found = record->value;
            return found.has_value();
        });
        return found;
    }
    if (lines_.empty()) return std::nullopt;
    const std::uint64_t hash = hashKey(key, keyCase_);
    IntegrityValueRange value{};
    for (std::size_t slot = slotOf(hash); lines_[slot] != 0; slot = slot + 1 == lines_.size() ? 0 : slot + 1) {
        if (holds(slot, hash, key, &value)) return value;
    }
    return std::nullopt;
}

void IntegritySectionIndex::forEachRecord(const std::function<void(const IntegrityRecord&)>& visit) const {
    forEachLine(text_, firstLine_, [&](std::size_t line) {
        const auto record = recordAt(line);
        // A key's first record is the one the lookup gives; a text too large for the index keeps
        // its repeated keys.
        if (record && (literalOnly_ || find(record->key)->begin == record->value.begin)) visit(*record);
        return false;
    });
}

IntegritySections SplitIntegritySections(std::string_view all) {
    IntegritySections out;
    std::size_t start = std::string_view::npos;  // the "[" of the section being taken
    for (std::size_t open = all.find('['); open != std::string_view::npos; open = all.find('[', open + 1)) {
        // Only a "[" that begins its line, blanks before it aside, can begin a header.
        std::size_t line = open;
        while (line > 0 && (all[line - 1] == ' ' || all[line - 1] == '\t')) --line;
        if (!profile::startsLine(all, line)) continue;
        if (!profile::headerName(all.substr(line, profile::lineEndOf(all, open) - line))) continue;
        if (start != std::string_view::npos) {
            out.texts.push_back(all.substr(start, line - start));
            if (out.texts.size() == 5) return out;
        }
        start = open;
    }
    if (start != std::string_view::npos) {
        out.texts.push_back(all.substr(start));
        out.endsAtText = true;
    }
    return out;
}

bool LoadIntegrityFile(Program& program, const std::string& path) {
    auto& state = program.state;
    auto& channels = program.channels;
    channels.close(Channel::IntegrityHold);
    std::shared_ptr<const std::string> all;
    try {
        channels.open(Channel::IntegrityRead, path, platform::OpenMode::Binary);
        all = std::make_shared<const std::string>(channels.readToEnd(Channel::IntegrityRead));
    } catch (const platform::RuntimeError&) {
        try {
            channels.close(Channel::IntegrityRead);
        } catch (const platform::RuntimeError&) {
            // Nothing was written on the channel; a failed close changes nothing here.
        }
        return false;
    }
    program.doEvents();
    channels.close(Channel::IntegrityRead);

    // The slots are views into the one text read: five sections cost one copy of the file.
    const auto sections = SplitIntegritySections(*all);
    for (std::size_t slot = 0; slot < sections.texts.size(); ++slot) {
        state.IntegritySectionText[slot] = sections.texts[slot];
        state.IntegritySectionFiles[slot] = all;
        const bool last = slot + 1 == sections.texts.size();
        if (!last || !sections.endsAtText) program.doEvents();
    }
    for (std::size_t slot = 0; slot < sections.texts.size(); ++slot) {
        state.IntegritySectionName[slot] = IntegritySectionNameOf(state.IntegritySectionText[slot]);
        state.IntegritySectionIndexes[slot].reset();
    }
    return true;
}

std::optional<int> FindIntegritySection(const Program& program, std::string_view section) {
    // Blanks around a header's name are no part of it, as the profile writer reads headers.
    const std::string wanted = text::toUpper(profile::trimWhite(section));
    for (std::size_t k = 0; k < program.state.IntegritySectionName.size(); ++k) {
        if (text::toUpper(profile::trimWhite(program.state.IntegritySectionName[k])) == wanted) {
            return static_cast<int>(k) + 1;
        }
    }
    return std::nullopt;
}

namespace {

// The index of a loaded slot, built at its first use.
const IntegritySectionIndex& indexOf(Program& program, std::size_t slot) {
    auto& state = program.state;
    auto& index = state.IntegritySectionIndexes[slot];
    if (!index) {
        index = std::make_shared<const IntegritySectionIndex>(
            state.IntegritySectionName[slot], state.IntegritySectionText[slot], program.services.files.nameCase());
    }
    return *index;
}

}  // namespace

std::string GetIntegrityValue(Program& program, std::string_view key, std::string_view section) {
    const auto k = FindIntegritySection(program, section);
    if (!k) return {};
    const auto slot = static_cast<std::size_t>(*k - 1);
    const auto range = indexOf(program, slot).find(key);
    if (!range) return {};
    // The yield may reload the memory copy, so the value is taken before it.
    std::string value(program.state.IntegritySectionText[slot].substr(range->begin, range->end - range->begin));
    program.doEvents();
    return value;
}

void ForEachIntegrityRecord(Program& program, std::string_view section,
                            const std::function<void(std::string_view key, std::string_view value)>& visit) {
    const auto k = FindIntegritySection(program, section);
    if (!k) return;
    const auto slot = static_cast<std::size_t>(*k - 1);
    const std::string_view text = program.state.IntegritySectionText[slot];
    indexOf(program, slot).forEachRecord([&](const IntegrityRecord& record) {
        visit(record.key, text.substr(record.value.begin, record.value.end - record.value.begin));
    });
}

}  // namespace korvalen
