#include "platform/ProfileWriterBatching.h"

#include <cstdint>
#include <optional>
#include <unordered_map>
#include <utility>

#include "platform/ProfileText.h"
#include "platform/ProfileWriterOverFiles.h"
#include "platform/RuntimeError.h"
#include "text/Text.h"

namespace korvalen::platform {

namespace {

using profile::headerName;
using profile::splitLines;
using profile::trimWhite;

// The key of a key line as the map holds it (upper-cased when letter case is ignored) into `out`;
// false for a line without "=". The buffer is reused from line to line, so that looking at a line
// allocates nothing.
bool mapKey(std::string_view content, NameCase keyCase, std::string& out) {
    const auto key = profile::lineKey(content);
    if (!key) return false;
    out.assign(*key);
    if (keyCase == NameCase::Ignored) {
        for (char& c : out) c = text::toUpper(c);
    }
    return true;
}

// A write whose line the one-pass form cannot place as the write-by-write form would: its line
// would split, or its section's header would not read back as the section written.
bool needsSequential(const ProfileWrite& w) {
    if ((w.section + w.key + w.value).find_first_of("\r\n") != std::string::npos) return true;
    return headerName("[" + w.section + "]") != trimWhite(w.section);
}

// A key the writes give a value: the line it replaces, or none when it is added.
struct Written {
    std::string entry;
    std::optional<std::size_t> line;
};

struct Section {
    std::size_t firstLine = 0;                          // after the header
    std::size_t endLine = 0;                            // the next header of any name, or the end
    std::unordered_map<std::string, std::size_t> keys;  // key as mapKey gives it -> index in `written`
    std::vector<Written> written;                       // in the order of each key's first write
    std::string header;                                 // for sections the writes add
};

}  // namespace

std::string ApplyProfileWrites(std::string_view text, const std::vector<ProfileWrite>& writes, NameCase keyCase) {
    for (const auto& w : writes) {
        if (needsSequential(w)) {
            std::string out(text);
            for (const auto& each : writes) {
                out = ApplyProfileWrite(out, each.section, each.key, each.value, keyCase);
            }
            return out;
        }
    }
    if (writes.empty()) return std::string(text);

    const auto lines = splitLines(text);
    std::vector<Section> sections;
    std::unordered_map<std::string, std::size_t> byName;          // upper-cased trimmed name -> first section
    std::vector<std::size_t> atLine(lines.size() + 1, SIZE_MAX);  // section whose added keys go here

    // Existing sections: the first header of each name, up to the next header of any name.
    std::size_t open = SIZE_MAX;  // the section being read, SIZE_MAX before the first header
    auto closeSection = [&](std::size_t end) {
        if (open == SIZE_MAX) return;
        Section& s = sections[open];
        s.endLine = end;
        std::size_t insertAt = end;
        while (insertAt > s.firstLine && trimWhite(lines[insertAt - 1].content).empty()) --insertAt;
        atLine[insertAt] = open;
        open = SIZE_MAX;
    };
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (const auto name = headerName(lines[i].content)) {
            closeSection(i);
            const auto [it, isNew] = byName.emplace(text::toUpper(*name), sections.size());
            if (isNew) {
                sections.emplace_back().firstLine = i + 1;
                open = it->second;
            }
        }
    }
    closeSection(lines.size());
    const std::size_t existing = sections.size();

    // The writes, by section and key; a later write to a key replaces what an earlier one gave.
    std::string key;
    for (const auto& w : writes) {
        const auto [it, isNew] = byName.emplace(text::toUpper(trimWhite(w.section)), sections.size());
        if (isNew) sections.emplace_back().header = "[" + w.section + "]";
        Section& s = sections[it->second];
        std::string entry = w.key + "=" + w.value;
        mapKey(entry, keyCase, key);
        const auto [k, added] = s.keys.emplace(key, s.written.size());
        if (added) {
            s.written.push_back({std::move(entry), std::nullopt});
        } else {
            s.written[k->second].entry = std::move(entry);
        }
    }

    // Each written key replaces its first line in its section; only sections with writes are read.
    std::vector<const std::string*> replaced(lines.size(), nullptr);
    for (std::size_t n = 0; n < existing; ++n) {
        Section& s = sections[n];
        if (s.keys.empty()) continue;
        for (std::size_t i = s.firstLine; i < s.endLine; ++i) {
            if (!mapKey(lines[i].content, keyCase, key)) continue;
            const auto k = s.keys.find(key);
            if (k == s.keys.end() || s.written[k->second].line) continue;
            s.written[k->second].line = i;
            replaced[i] = &s.written[k->second].entry;
        }
    }

    std::string out;
    out.reserve(text.size() + writes.size() * 32 + 64);
    auto emitAdded = [&](const Section& s) {
        for (const auto& w : s.written) {
            if (!w.line) out.append(w.entry).append("\r\n");
        }
    };
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (atLine[i] != SIZE_MAX) emitAdded(sections[atLine[i]]);
        out.append(replaced[i] != nullptr ? std::string_view(*replaced[i]) : lines[i].content);
        out.append(lines[i].end.empty() ? std::string_view("\r\n") : lines[i].end);
    }
    if (atLine[lines.size()] != SIZE_MAX) emitAdded(sections[atLine[lines.size()]]);
    for (std::size_t n = existing; n < sections.size(); ++n) {
        out.append(sections[n].header).append("\r\n");
        emitAdded(sections[n]);
    }
    return out;
}

int BatchingProfileWriter::WritePrivateProfileStringA(const std::string& section, const std::string& key,
                                                      const std::string& value, const std::string& file) {
    if (depth_ == 0 || !text::equalsIgnoreCase(file, file_)) {
        return inner_.WritePrivateProfileStringA(section, key, value, file);
    }
    pending_.push_back({section, key, value});
    if (pending_.size() >= commitAt_ && !commit()) commitAt_ = pending_.size() + kCommitEvery;
    return 1;
}

void BatchingProfileWriter::begin(const std::string& file) {
    if (depth_ == 0) file_ = file;
    ++depth_;
}

bool BatchingProfileWriter::commit() {
    if (pending_.empty()) return true;
    try {
        // The held writes go into the file as it is now, not as it was when they were made, and
        // under the lock no other process's update falls in between: another instance writing the
        // same file loses none of its records.
        const auto lock = files_.lockForUpdate(file_);
        const std::string current = profile::readWholeFile(files_, file_);
        files_.replaceFile(file_, ApplyProfileWrites(current, pending_, files_.nameCase()));
    } catch (const RuntimeError&) {
        return false;
    }
    pending_.clear();
    commitAt_ = kCommitEvery;
    ++commits_;
    return true;
}

std::size_t BatchingProfileWriter::end() {
    if (depth_ == 0) return 0;
    commit();
    const std::size_t unwritten = pending_.size();
    if (--depth_ == 0) {
        pending_.clear();
        commitAt_ = kCommitEvery;
        file_.clear();
    }
    return unwritten;
}

ProfileBatchScope::ProfileBatchScope(ProfileWriter& writer, const std::string& file) : batching_(writer.batching()) {
    if (batching_) batching_->begin(file);
}

ProfileBatchScope::~ProfileBatchScope() { close(); }

bool ProfileBatchScope::close() {
    auto* batching = std::exchange(batching_, nullptr);
    if (batching != nullptr) unwritten_ = batching->end();
    return unwritten_ == 0;
}

bool CommitHeldProfileWrites(ProfileWriter& writer) {
    auto* batching = writer.batching();
    return batching == nullptr || batching->commit();
}

}  // namespace korvalen::platform
