/*
 * Runs the integrity check for each chosen file family and reports the results on standard output.
 * Before a family is checked, holdsChecksums decides whether this run is its baseline. A Collector
 * then gathers each file's result and, on a terminal, draws a progress line. After each family the
 * database is loaded again, so the next family's baseline test sees what was just saved.
 * FamilyResults decides whether a family changed, and the summed results give the exit status.
 * Text output goes out as each family finishes; JSON goes out as one document at the end.
 */
#include "cli/CheckCommand.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <string_view>

#include "cli/ExitStatus.h"
#include "cli/Json.h"
#include "integrity/IntegrityBuild.h"
#include "integrity/IntegrityDatabase.h"
#include "integrity/IntegrityScan.h"
#include "text/Cp1252.h"
#include "text/Text.h"

namespace korvalen::cli {
namespace {

// The families and the extensions the page's buttons give the scan.
struct Family {
    std::string_view name;
    std::string_view ext1;
    std::string_view ext2;
};
// "..." stands for no second extension: holdsChecksums skips it, and it is passed to the scan as
// given.
constexpr std::array<Family, 4> kFamilies = {{
    {"dll", ".DLL", "..."},
    {"drv", ".DRV", "..."},
    {"386-sys", ".386", ".SYS"},
    {"ocx", ".OCX", "..."},
}};

// This fixes the order of the columns in the text summary and of the keys in the JSON summary.
constexpr std::array<IntegrityStatus, kIntegrityStatusCount> kStatuses = {
    IntegrityStatus::Passed, IntegrityStatus::Failed, IntegrityStatus::Saved, IntegrityStatus::Unreadable,
    IntegrityStatus::Missing};

// Whether the database holds a checksum for a file of the family: the family's first check, which
// records its files, is its baseline, and what it saves is no change.
bool holdsChecksums(Program& program, const Family& family) {
    bool holds = false;
    for (const std::string_view ext : {family.ext1, family.ext2}) {
        // The section name is the last three characters of the extension in upper case: ".DLL"
        // gives "DLL", ".386" gives "386". The 386-sys family searches two sections.
        if (ext.size() != 4 || ext == "...") continue;
        const std::string section = text::toUpper(text::right(ext, 3));
        ForEachIntegrityRecord(program, section, [&](std::string_view key, std::string_view value) {
            // Keys shorter than four characters are skipped, because substr(key.size() - 4) would
            // start past the end of such a key. Empty and "NULL" values are not counted as
            // checksums.
            if (value.empty() || value == "NULL" || key.size() < 4) return;
            if (text::equalsIgnoreCase(key.substr(key.size() - 4), ext)) holds = true;
        });
    }
    return holds;
}

std::string utcTime(std::chrono::system_clock::time_point when) {
    using namespace std::chrono;
    // Flooring to whole seconds and then to days splits the time into a calendar date and a time
    // of day, printed as YYYY-MM-DDThh:mm:ssZ.
    const auto secondsThen = floor<seconds>(when);
    const auto day = floor<days>(secondsThen);
    const year_month_day date{day};
    const hh_mm_ss time{secondsThen - day};
    std::array<char, 32> text{};
    std::snprintf(text.data(), text.size(), "%04d-%02u-%02uT%02d:%02d:%02dZ", static_cast<int>(date.year()),
                  static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()),
                  static_cast<int>(time.hours().count()), static_cast<int>(time.minutes().count()),
                  static_cast<int>(time.seconds().count()));
    return text.data();
}

struct FamilyResults {
    const Family* family = nullptr;
    bool baseline = false;
    std::vector<IntegrityFileResult> files;
    IntegrityCounts counts;
    int unrecorded = 0;

    // Saved files count as a change only when the family already had checksums. A first run that
    // saves 120 files and finds nothing else is unchanged; the same counts on a later run mean
    // changed.
    bool changed() const {
        return counts[IntegrityStatus::Failed] > 0 || counts[IntegrityStatus::Missing] > 0 ||
               counts[IntegrityStatus::Unreadable] > 0 || (!baseline && counts[IntegrityStatus::Saved] > 0);
    }
};

// Collects a family's results; on a terminal, shows how far the check is on one line of
// standard error, at most ten times a second, and erases it at the end.
class Collector : public IntegrityScanEvents {
public:
    Collector(platform::Console& console, FamilyResults& results, bool showProgress)
        : console_(console), results_(results), showProgress_(showProgress) {}
    ~Collector() override {
        // "\r\033[K" returns to the start of the line and clears it, so no progress text is left
        // before the results.
        if (shown_) console_.writeErr("\r\033[K");
    }
    Collector(const Collector&) = delete;
    Collector& operator=(const Collector&) = delete;

    void started() override {}
    void counted(int) override {}
    void entryReached() override {}
    void fileRead(const std::string&) override {}
    void fileDone(int done, int total) override {
        if (!showProgress_) return;
        const auto now = std::chrono::steady_clock::now();
        // The line is redrawn at most every 100 ms, but the final count (done equal to total) is
        // always drawn.
        if (shown_ && now - lastShown_ < std::chrono::milliseconds(100) && done != total) return;
        lastShown_ = now;
        shown_ = true;
        console_.writeErr("\r\033[K" + std::string(results_.family->name) + ": " + std::to_string(done) + " of " +
                          std::to_string(total) + " files");
    }
    // Results are kept in the order the scan reports them, and the output uses that order.
    void fileResult(const IntegrityFileResult& result) override { results_.files.push_back(result); }
    void finished(const IntegritySummary&) override {}

private:
    platform::Console& console_;
    FamilyResults& results_;
    bool showProgress_;
    bool shown_ = false;
    std::chrono::steady_clock::time_point lastShown_;
};

std::string fullPath(const std::string& name) { return std::string(kSystemFolder) + name; }

std::string textLines(const FamilyResults& family) {
    std::string out;
    for (const auto& file : family.files) {
        // Each line is the status, a tab, then the full path converted from Windows-1252 to UTF-8.
        out += std::string(IntegrityStatusName(file.status)) + "\t" + text::cp1252ToUtf8(fullPath(file.name)) + "\n";
    }
    // The summary line holds "Summary", the family name, then each status name with its count,
    // separated by tabs in kStatuses order.
    out += "Summary\t" + std::string(family.family->name);
    for (const auto status : kStatuses) {
        out += "\t" + std::string(IntegrityStatusName(status)) + " " + std::to_string(family.counts[status]);
    }
    return out + "\n";
}

std::string jsonDocument(Program& program, const std::vector<FamilyResults>& families, const std::string& started,
                         const std::string& finished, int status) {
    std::string out =
        "{\n  \"database\": " + JsonString(program.services.runtime.pathForUser(program.state.IntegrityFile)) +
        ",\n  \"started\": \"" + started + "\",\n  \"finished\": \"" + finished +
        "\",\n  \"exitStatus\": " + std::to_string(status) + ",\n  \"families\": [";
    for (std::size_t f = 0; f < families.size(); ++f) {
        const auto& family = families[f];
        out += f == 0 ? "\n" : ",\n";
        out += "    {\n      \"family\": \"" + std::string(family.family->name) +
               "\",\n      \"baseline\": " + (family.baseline ? "true" : "false") + ",\n      \"files\": [";
        for (std::size_t k = 0; k < family.files.size(); ++k) {
            const auto& file = family.files[k];
            out += k == 0 ? "\n" : ",\n";
            out += "        {\"status\": \"" + std::string(IntegrityStatusName(file.status)) +
                   "\", \"name\": " + JsonString(file.name) + ", \"path\": " + JsonString(fullPath(file.name));
            // "recorded" and "found" appear only when the result holds them, so readers of the
            // JSON must treat both as optional.
            if (file.recorded) out += ", \"recorded\": " + JsonString(*file.recorded);
            if (file.found) out += ", \"found\": " + JsonString(*file.found);
            out += "}";
        }
        // A family with no files gives "files": [] on one line.
        out += family.files.empty() ? "],\n" : "\n      ],\n";
        out += "      \"summary\": {";
        for (std::size_t s = 0; s < kStatuses.size(); ++s) {
            out += (s == 0 ? "\"" : ", \"") + std::string(IntegrityStatusName(kStatuses[s])) +
                   "\": " + std::to_string(family.counts[kStatuses[s]]);
        }
        out += "}\n    }";
    }
    // With no families, the array closes as "[]".
    out += families.empty() ? "]\n}\n" : "\n  ]\n}\n";
    return out;
}

}  // namespace

int RunCheckCommand(Program& program, platform::Console& console, const std::vector<std::string>& names,
                    CommandLine::Format format) {
    std::vector<const Family*> chosen;
    // When no names are given, all four families are chosen in table order. Otherwise the names
    // are taken in the order given, and a name given twice is checked twice.
    for (const auto& family : kFamilies) {
        if (names.empty()) chosen.push_back(&family);
    }
    for (const auto& name : names) {
        const auto* found =
            std::find_if(kFamilies.begin(), kFamilies.end(), [&](const Family& family) { return family.name == name; });
        // An unknown name stops the command with kUsage before any family is checked.
        if (found == kFamilies.end()) {
            console.writeErr("korvalen: unknown family '" + name + "'\n");
            return kUsage;
        }
        chosen.push_back(found);
    }

    const std::string started = utcTime(std::chrono::system_clock::now());
    const bool showProgress = console.errorIsTerminal();
    // For text output, each write failure is ANDed in, so one failed write is remembered. JSON
    // replaces the flag with the result of its single write.
    bool outputWritten = true;
    std::vector<FamilyResults> results;
    for (const Family* family : chosen) {
        auto& result = results.emplace_back();
        result.family = family;
        // This is decided before the check runs, because the check itself saves records that would
        // make every family look like it already had a baseline.
        result.baseline = !holdsChecksums(program, *family);
        program.state.StopRequested = false;
        IntegrityRecording recording;
        {
            Collector collector(console, result, showProgress);
            recording = RunIntegrityCheck(program, collector, family->ext1, family->ext2);
        }
        // Reloading after each family lets the next family's holdsChecksums, and the next check,
        // see what this one saved.
        LoadIntegrityFile(program, program.state.IntegrityFile);
        result.counts = recording.counts;
        result.unrecorded = recording.unrecorded;
        // Text goes out family by family, so a long check shows its first results early.
        if (format == CommandLine::Format::Text) outputWritten = console.writeOut(textLines(result)) && outputWritten;
    }

    int status = kUnchanged;
    int unrecorded = 0;
    for (const auto& result : results) {
        // Any changed family makes the whole run kChanged.
        if (result.changed()) status = kChanged;
        unrecorded += result.unrecorded;
    }
    if (unrecorded > 0) {
        // The files were checked, but their records did not reach the database: the next check
        // saves them again, so a change cannot be told from them until one does.
        console.writeErr(text::cp1252ToUtf8("korvalen: the checksums of " + std::to_string(unrecorded) +
                                            " files listed as Saved could not be recorded in " +
                                            program.services.runtime.pathForUser(program.state.IntegrityFile) + "\n"));
        // Unrecorded checksums override kChanged and kUnchanged. The JSON's exitStatus carries
        // this status, while a later output failure changes only the value returned.
        status = kCouldNotRun;
    }
    if (format == CommandLine::Format::Json) {
        outputWritten = console.writeOut(
            jsonDocument(program, results, started, utcTime(std::chrono::system_clock::now()), status));
    }
    if (!outputWritten) {
        console.writeErr("korvalen: the results could not be written to standard output\n");
        return kCouldNotRun;
    }
    return status;
}

}  // namespace korvalen::cli
