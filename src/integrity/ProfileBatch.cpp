/*
 * Writes profile entries in batches: BatchingProfileWriter holds writes to the file named by
 * begin(), and commit() reads that file once, applies every held write with ApplyProfileWrites and
 * replaces the file. Nested begin()/end() pairs share one batch, and ProfileBatchScope pairs them
 * by constructor and destructor. The one-pass rebuild falls back to one ApplyProfileWrite call per
 * write when a write could change how lines are read.
 */
#include "integrity/ProfileBatch.h"

#include <cstdint>
#include <optional>
#include <unordered_map>
#include <utility>

#include "platform/ProfileText.h"
#include "platform/ProfileWriterOverFiles.h"
#include "platform/RuntimeError.h"
#include "text/Text.h"

namespace korvalen {

namespace {

using platform::profile::headerName;
using platform::profile::splitLines;
using platform::profile::trimWhite;

// The upper-cased key of a key line, nullopt for a line without "=".
std::optional<std::string> lineKey(std::string_view content) {
    const auto eq = content.find('=');
    if (eq == std::string_view::npos) return std::nullopt;
    return text::toUpper(trimWhite(content.substr(0, eq)));
}

// A write whose line the one-pass form cannot place as the write-by-write form would: its line
// would split, read as a header, or hold a key that is not the one written.
bool needsSequential(const ProfileWrite& w) {
    if (w.key.find_first_of("=\r\n") != std::string::npos) return true;
    if (w.value.find_first_of("\r\n") != std::string::npos) return true;
    if (w.section.find_first_of("]\r\n") != std::string::npos) return true;
    const auto key = trimWhite(w.key);
    // A key starting with "[" reads as a header once a "]" follows anywhere in key or value, e.g.
    // key "[a" with value "b]" makes the line "[a=b]".
    return !key.empty() && key.front() == '[' && (w.key + w.value).find(']') != std::string::npos;
}

struct Section {
    std::size_t insertAt = 0;                            // line before which added keys go
    // Example: the first key a batch adds is stored as -1, pointing to added[0].
    std::unordered_map<std::string, std::int64_t> keys;  // >= 0: existing line; < 0: -(added + 1)
    std::vector<std::string> added;
    std::string header;                                  // for sections the writes add
};

}  // namespace

std::string ApplyProfileWrites(std::string_view text, const std::vector<ProfileWrite>& writes) {
    for (const auto& w : writes) {
        // One write the one-pass form cannot place sends the whole batch through the
        // write-by-write form, in the given order.
        if (needsSequential(w)) {
            std::string out(text);
            for (const auto& each : writes) out = platform::ApplyProfileWrite(out, each.section, each.key, each.value);
            return out;
        }
    }
    if (writes.empty()) return std::string(text);

    const auto lines = splitLines(text);
    std::vector<std::optional<std::string>> replaced(lines.size());
    std::vector<Section> sections;
    std::unordered_map<std::string, std::size_t> byName;  // upper-cased trimmed name -> first section
    std::vector<std::size_t> atLine(lines.size() + 1, SIZE_MAX);  // section whose added keys go here

    // Existing sections: the first header of each name, up to the next header of any name.
    std::optional<std::size_t> open;
    std::size_t openHeader = 0;
    auto closeSection = [&](std::size_t end) {
        if (!open) return;
        // Added keys go after the section's last non-blank line, never before the line after its
        // header. Example: lines "[A]", "x=1", "", "[B]" give A an insertAt of 2, before the blank
        // line.
        std::size_t insertAt = end;
        while (insertAt > openHeader + 1 && trimWhite(lines[insertAt - 1].content).empty()) --insertAt;
        sections[*open].insertAt = insertAt;
        atLine[insertAt] = *open;
        open.reset();
    };
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (const auto name = headerName(lines[i].content)) {
            closeSection(i);
            const auto [it, isNew] = byName.emplace(text::toUpper(*name), sections.size());
            // A later header repeating a name opens no section, so keys under it are never found
            // or replaced; writes of that name go to the first section.
            if (isNew) {
                sections.emplace_back();
                open = it->second;
                openHeader = i;
            }
            continue;
        }
        if (open) {
            if (auto key = lineKey(lines[i].content)) {
                // emplace keeps the first line of a repeated key, so only that line is replaced.
                sections[*open].keys.emplace(std::move(*key), static_cast<std::int64_t>(i));
            }
        }
    }
    closeSection(lines.size());
    const std::size_t existing = sections.size();

    for (const auto& w : writes) {
        std::string entry = w.key + "=" + w.value;
        const auto [it, isNew] = byName.emplace(text::toUpper(trimWhite(w.section)), sections.size());
        if (isNew) {
            sections.emplace_back();
            sections.back().header = "[" + w.section + "]";
        }
        Section& s = sections[it->second];
        // A key written twice in one batch keeps only its last value, whether it was in the text
        // or added.
        const auto [k, added] = s.keys.emplace(text::toUpper(trimWhite(w.key)), -static_cast<std::int64_t>(s.added.size()) - 1);
        if (added) {
            s.added.push_back(std::move(entry));
        } else if (k->second >= 0) {
            replaced[static_cast<std::size_t>(k->second)] = std::move(entry);
        } else {
            s.added[static_cast<std::size_t>(-k->second - 1)] = std::move(entry);
        }
    }

    std::string out;
    out.reserve(text.size() + writes.size() * 32 + 64);
    auto emitAdded = [&](std::size_t at) {
        if (atLine[at] == SIZE_MAX) return;
        for (const auto& e : sections[atLine[at]].added) out.append(e).append("\r\n");
    };
    for (std::size_t i = 0; i < lines.size(); ++i) {
        emitAdded(i);
        out.append(replaced[i] ? std::string_view(*replaced[i]) : lines[i].content);
        // A last line without a line end gets CR LF, so anything emitted after it starts on its
        // own line.
        out.append(lines[i].end.empty() ? std::string_view("\r\n") : lines[i].end);
    }
    // Catches a section whose insertion point is the end of the text, one with no blank lines
    // after its last key.
    emitAdded(lines.size());
    for (std::size_t s = existing; s < sections.size(); ++s) {
        out.append(sections[s].header).append("\r\n");
        for (const auto& e : sections[s].added) out.append(e).append("\r\n");
    }
    return out;
}

int BatchingProfileWriter::WritePrivateProfileStringA(const std::string& section, const std::string& key,
                                                      const std::string& value, const std::string& file) {
    // Writes outside a batch, or to another file (letter case ignored), go straight to the inner
    // writer.
    if (depth_ == 0 || !text::equalsIgnoreCase(file, file_)) {
        return inner_.WritePrivateProfileStringA(section, key, value, file);
    }
    pending_.push_back({section, key, value});
    if (pending_.size() >= kCommitEvery) commit();
    // Success is reported once the write is held; a failing commit here or later does not reach
    // this caller.
    return 1;
}

void BatchingProfileWriter::begin(const std::string& file) {
    // Only the outermost begin names the file; nested begins join its batch even when given
    // another name.
    if (depth_ == 0) file_ = file;
    ++depth_;
}

bool BatchingProfileWriter::commit() {
    if (pending_.empty()) return true;
    try {
        const std::string current = platform::profile::readWholeFile(files_, file_);
        files_.replaceFile(file_, ApplyProfileWrites(current, pending_));
    } catch (const platform::RuntimeError&) {
        // The held writes stay pending, so a later commit can try them again.
        return false;
    }
    pending_.clear();
    ++commits_;
    return true;
}

bool BatchingProfileWriter::end() {
    if (depth_ == 0) return true;
    const bool committed = commit();
    // Each end commits; only the outermost also clears the held writes and the file name, whether
    // its commit succeeded or not.
    if (--depth_ == 0) {
        pending_.clear();
        file_.clear();
    }
    return committed;
}

ProfileBatchScope::ProfileBatchScope(platform::ProfileWriter& writer, const std::string& file)
    : batching_(dynamic_cast<BatchingProfileWriter*>(&writer)) {
    if (batching_) batching_->begin(file);
}

ProfileBatchScope::~ProfileBatchScope() { close(); }

bool ProfileBatchScope::close() {
    // Taking the pointer out makes close() end the batch at most once, though the destructor calls
    // it again.
    auto* batching = std::exchange(batching_, nullptr);
    return batching == nullptr || batching->end();
}

bool CommitHeldProfileWrites(platform::ProfileWriter& writer) {
    auto* batching = dynamic_cast<BatchingProfileWriter*>(&writer);
    // Flushes held writes without ending the batch; a writer that does not batch holds nothing and
    // counts as success.
    return batching == nullptr || batching->commit();
}

}  // namespace korvalen
