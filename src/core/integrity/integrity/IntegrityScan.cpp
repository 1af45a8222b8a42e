#include "integrity/IntegrityScan.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "app/Dir.h"
#include "app/IniValue.h"
#include "app/Scrambler.h"
#include "integrity/IntegrityBuild.h"
#include "integrity/IntegrityDatabase.h"
#include "integrity/clsCRC.h"
#include "platform/ProfileWriterBatching.h"
#include "platform/RuntimeError.h"
#include "text/Text.h"

namespace korvalen {

namespace {

// Small enough that the piece read stays in the processor's cache while its CRC is taken.
constexpr std::size_t kReadPiece = std::size_t{1} << 18;
constexpr double kSecondsPerDay = 86400.0;

bool isDots(const std::string& name) { return name == "." || name == ".."; }

// Only the last four characters are compared, so the placeholder "..." matches nothing; a name of
// three characters is refused outright, or a file named "..." would take part in every test.
bool matches(std::string_view name, std::string_view ext1, std::string_view ext2) {
    if (name.size() < 4) return false;
    const std::string_view tail = name.substr(name.size() - 4);
    const auto upperIs = [tail](std::string_view ext) {
        return ext.size() == 4 &&
               std::equal(tail.begin(), tail.end(), ext.begin(), [](char a, char b) { return text::toUpper(a) == b; });
    };
    return upperIs(ext1) || upperIs(ext2);
}

void feedBlanks(clsCRC& crc, std::uint64_t count) {
    static const auto blanks = [] {
        std::array<std::uint8_t, 1 << 16> b{};
        b.fill(' ');
        return b;
    }();
    while (count > 0) {
        const auto n = static_cast<std::size_t>(std::min<std::uint64_t>(count, blanks.size()));
        crc.AddBytes({blanks.data(), n});
        count -= n;
    }
}

// The CRC-32 of the file as the scan sees it: a buffer as long as the file, filled with blanks,
// into which the file's bytes are read, so a file that shrinks while it is read ends in blanks.
// nullopt when the file cannot be opened or read (a folder, a file gone since the listing, no
// permission, a name the host cannot hold): a checksum of blanks would report it unchanged.
std::optional<std::uint32_t> fileChecksum(platform::FolderReader& files, std::size_t index, clsCRC& crc,
                                          std::uint8_t* piece) {
    crc.Algorithm(1);
    crc.Clear();
    try {
        // Read-only: a file that vanished since the listing must not be created again.
        const auto file = files.open(index);
        const std::uint64_t length = file->length();
        std::uint64_t fed = 0;
        while (fed < length) {
            const auto want = static_cast<std::size_t>(std::min<std::uint64_t>(kReadPiece, length - fed));
            const std::size_t n = file->read(reinterpret_cast<char*>(piece), want);
            if (n == 0) break;
            crc.AddBytes({piece, n});
            fed += n;
        }
        file->close();
        feedBlanks(crc, length - fed);
    } catch (const platform::RuntimeError&) {
        return std::nullopt;
    }
    return static_cast<std::uint32_t>(crc.Value());
}

// Whether the listing holds a file of this name. The listing is sorted by upper-cased name (then
// by name, after "." and ".."), so a binary search finds it without a second copy of the names.
bool listed(const std::vector<platform::DirEntry>& listing, std::string_view name, platform::NameCase nameCase) {
    auto first = listing.begin();
    while (first != listing.end() && isDots(first->name)) ++first;
    auto it = std::lower_bound(first, listing.end(), name, [](const platform::DirEntry& e, std::string_view key) {
        return text::compareIgnoreCase(e.name, key) < 0;
    });
    for (; it != listing.end() && text::equalsIgnoreCase(it->name, name); ++it) {
        if (nameCase == platform::NameCase::Ignored || it->name == name) return true;
    }
    return false;
}

bool sameName(const platform::DirEntry& a, const platform::DirEntry& b, platform::NameCase nameCase) {
    return nameCase == platform::NameCase::Ignored ? text::equalsIgnoreCase(a.name, b.name) : a.name == b.name;
}

// Whether the entry at `i` is listed by a likeness of its name that another entry shows too. The
// record of that name belongs to the file that bears it, or, among likenesses alone, to none of
// them: such an entry is not read, so that no namesake is ever checked in its place. Equal names
// are neighbours in the sorted listing.
bool sharedLikeness(const std::vector<platform::DirEntry>& listing, std::size_t i, platform::NameCase nameCase) {
    if (listing[i].realName.empty()) return false;
    return (i > 0 && sameName(listing[i - 1], listing[i], nameCase)) ||
           (i + 1 < listing.size() && sameName(listing[i + 1], listing[i], nameCase));
}

}  // namespace

std::string ChecksumText(std::uint32_t crc) {
    std::array<char, 9> digits{};
    std::snprintf(digits.data(), digits.size(), "%08X", static_cast<unsigned>(crc));
    return std::string(digits.data(), 8);
}

int ProgressPercent(int value, int max) {
    if (max <= 0) return 0;
    const long long scaled = 100LL * value;
    long long q = scaled / max;
    const long long twiceRest = 2 * (scaled % max);
    if (twiceRest > max || (twiceRest == max && q % 2 != 0)) ++q;
    return static_cast<int>(q);
}

long ElapsedMinutes(double seconds) { return std::lrint(seconds / 60.0); }

namespace {

// The recorded files of the scanned families, in the database's order, that hold a checksum and
// that the listing no longer holds, with the record each holds.
std::vector<std::pair<std::string, std::string>> missingFiles(Program& program, std::string_view ext1,
                                                              std::string_view ext2,
                                                              const std::vector<platform::DirEntry>& listing) {
    const platform::NameCase nameCase = program.services.files.nameCase();
    std::vector<std::pair<std::string, std::string>> missing;
    std::vector<std::string> sections;
    for (const std::string_view ext : {ext1, ext2}) {
        const std::string section = text::toUpper(text::right(ext, 3));
        if (matches(ext, ext1, ext2) && std::find(sections.begin(), sections.end(), section) == sections.end()) {
            sections.push_back(section);
        }
    }
    for (const auto& section : sections) {
        ForEachIntegrityRecord(program, section, [&](std::string_view key, std::string_view value) {
            if (value.empty() || value == "NULL") return;
            const std::string name(key);
            if (!matches(name, ext1, ext2) || text::toUpper(text::right(name, 3)) != section) return;
            if (!listed(listing, name, nameCase)) missing.emplace_back(name, value);
        });
    }
    return missing;
}

// The scan itself; counts the files it lists by status and the record writes that fail at once.
void scanFolder(Program& program, IntegrityScanEvents& events, std::string_view ext1, std::string_view ext2,
                IntegrityRecording& recording) {
    auto& state = program.state;
    auto& runtime = program.services.runtime;
    const std::string folder(kSystemFolder);
    const auto report = [&](const IntegrityFileResult& result) {
        ++recording.counts[result.status];
        events.fileResult(result);
    };

    events.started();
    program.random.randomize(runtime.timer());
    const double start = runtime.timer();

    int count = 0;
    for (const auto& entry : ListFolder(program.services.files, folder, platform::kAttrDirectory)) {
        program.doEvents();
        if (!isDots(entry.name) && matches(entry.name, ext1, ext2)) ++count;
    }
    events.counted(count);
    int done = 0;

    std::optional<clsCRC> crc;
    std::unique_ptr<std::uint8_t[]> piece;
    const auto listing = ListFolder(program.services.files, folder, platform::kAttrDirectory);
    const platform::NameCase nameCase = program.services.files.nameCase();
    const auto readable = [&](std::size_t i) { return !sharedLikeness(listing, i, nameCase); };
    // The files of this test in the order they are read, so that the file system can have the
    // next ones on their way while this one is checked.
    std::vector<const platform::DirEntry*> toRead;
    for (std::size_t i = 0; i < listing.size(); ++i) {
        if (!isDots(listing[i].name) && matches(listing[i].name, ext1, ext2) && readable(i)) {
            toRead.push_back(&listing[i]);
        }
    }
    const auto files = program.services.files.readInOrder(folder, std::move(toRead));
    std::size_t reading = 0;
    for (std::size_t i = 0; i < listing.size(); ++i) {
        const auto& entry = listing[i];
        if (state.StopRequested) return;
        events.entryReached();
        program.doEvents();
        if (isDots(entry.name) || !matches(entry.name, ext1, ext2)) continue;

        if (!crc) crc.emplace();
        if (!piece) piece = std::make_unique<std::uint8_t[]>(kReadPiece);
        const auto crcValue =
            readable(i) ? fileChecksum(*files, reading++, *crc, piece.get()) : std::optional<std::uint32_t>();

        events.fileRead(entry.name);
        program.doEvents();
        if (count <= 0 || done < count) ++done;
        events.fileDone(done, count);

        if (!crcValue) {
            // Nothing was read, so nothing is compared or recorded: the record stays as it is.
            if (state.StopRequested) return;
            report({entry.name, IntegrityStatus::Unreadable, std::nullopt, std::nullopt});
            program.doEvents();
            continue;
        }
        const std::string checksum = ChecksumText(*crcValue);
        const std::string section = text::toUpper(text::right(entry.name, 3));
        std::string recorded = GetIntegrityValue(program, entry.name, section);
        if (recorded.empty()) recorded = "NULL";
        if (recorded == "NULL") {
            if (state.StopRequested) return;
            report({entry.name, IntegrityStatus::Saved, std::nullopt, checksum});
            ++recording.saved;
            if (FuncMod::WriteIniValue(program, state.IntegrityFile, entry.name,
                                       FuncMod::ScrambleText("ABC", checksum) + "*E", section) == 0) {
                ++recording.unrecorded;
            }
        } else {
            const std::string scrambled = FuncMod::ScrambleText("ABC", checksum);
            if (state.StopRequested) return;
            report({entry.name, scrambled == recorded ? IntegrityStatus::Passed : IntegrityStatus::Failed,
                    FuncMod::ScrambleText("CBA", recorded), checksum});
        }
        program.doEvents();
    }

    // Files with a recorded checksum that the listing no longer holds: a deleted system file is
    // a change like any other.
    for (auto& [name, recorded] : missingFiles(program, ext1, ext2, listing)) {
        if (state.StopRequested) return;
        report({std::move(name), IntegrityStatus::Missing, FuncMod::ScrambleText("CBA", recorded), std::nullopt});
        program.doEvents();
    }

    double elapsed = runtime.timer() - start;
    if (elapsed < 0) elapsed += kSecondsPerDay;  // the timer restarted at midnight
    events.finished({recording.counts, elapsed});
}

}  // namespace

IntegrityRecording RunIntegrityCheck(Program& program, IntegrityScanEvents& events, std::string_view ext1,
                                     std::string_view ext2) {
    // The records of one scan go into the database together (see platform::BatchingProfileWriter).
    platform::ProfileBatchScope batch(program.services.profile, program.state.IntegrityFile);
    IntegrityRecording recording;
    scanFolder(program, events, ext1, ext2, recording);
    batch.close();
    recording.unrecorded += static_cast<int>(batch.unwritten());
    return recording;
}

}  // namespace korvalen
