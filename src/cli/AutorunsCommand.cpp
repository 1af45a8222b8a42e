/*
 * Runs the command-line auto-start commands: the seven-key registry listing, the same listing
 * followed by the full auto-start report, and a comparison of the full report against a saved JSON
 * one. ListAutoruns reports through a listener. TextListing keeps only its display lines, and
 * JsonListing keeps only its structured callbacks. Each command ends in `written`, which turns a
 * failed write to standard output into kCouldNotRun whatever the status would have been.
 */
#include "cli/AutorunsCommand.h"

#include <fstream>
#include <iterator>

#include "autostart/FullAutostart.h"
#include "cli/AutostartCompare.h"
#include "cli/AutostartReportOutput.h"
#include "cli/ExitStatus.h"
#include "cli/Json.h"
#include "registry/AutorunsListing.h"
#include "text/Cp1252.h"

namespace korvalen::cli {
namespace {

// Collects the listing's display lines, converted from CP1252 to UTF-8, one per output line. The
// structured callbacks are ignored.
class TextListing : public AutorunsListing {
public:
    void addLine(const std::string& line) override { out += text::cp1252ToUtf8(line) + "\n"; }
    void value(const AutorunsValue&) override {}
    void keyMissing(const std::string&, const std::string&) override {}
    void keyRefused(const std::string&, const std::string&, long) override {}
    // Returning true lets ListAutoruns run to the end.
    bool goOn() override { return true; }
    std::string out;
};

// Builds one JSON object per value, per missing key and per refused key, and ignores the display
// lines.
class JsonListing : public AutorunsListing {
public:
    void addLine(const std::string&) override {}
    void value(const AutorunsValue& value) override {
        // A value with no type is written as JSON null rather than as a number.
        add("{\"kind\": \"value\", " + place(value.hive, value.key) + ", \"name\": " + JsonString(value.name) +
            ", \"type\": " + (value.type ? std::to_string(*value.type) : std::string("null")) +
            ", \"data\": " + JsonString(value.data) + "}");
    }
    void keyMissing(const std::string& hive, const std::string& key) override {
        add("{\"kind\": \"missing\", " + place(hive, key) + "}");
    }
    void keyRefused(const std::string& hive, const std::string& key, long error) override {
        add("{\"kind\": \"refused\", " + place(hive, key) + ", \"error\": " + std::to_string(error) + "}");
    }
    bool goOn() override { return true; }

    // `locations`: the full report's array, or empty for the seven keys alone.
    std::string document(bool complete, const std::string& locations = {}) const {
        // With no entries the array closes at once as "[]". The "locations" member is added only
        // when `locations` is non-empty.
        return std::string("{\n  \"complete\": ") + (complete ? "true" : "false") + ",\n  \"entries\": [" + entries_ +
               (entries_.empty() ? "]" : "\n  ]") + (locations.empty() ? "" : ",\n  \"locations\": " + locations) +
               "\n}\n";
    }

private:
    static std::string place(const std::string& hive, const std::string& key) {
        return "\"hive\": " + JsonString(hive) + ", \"key\": " + JsonString(key);
    }
    // The first entry opens on a new indented line, and each later one is preceded by a comma.
    void add(const std::string& entry) { entries_ += (entries_.empty() ? "\n    " : ",\n    ") + entry; }
    std::string entries_;
};

// Returns `status` unchanged when the whole text was written. Otherwise it reports on standard
// error and returns kCouldNotRun.
int written(platform::Console& console, const std::string& text, int status) {
    if (console.writeOut(text)) return status;
    console.writeErr("korvalen: the listing could not be written to standard output\n");
    return kCouldNotRun;
}

// Both listings: the seven keys' and, when `xml` is given, the full report after it.
int runListing(Program& program, platform::Console& console, platform::XmlParser* xml, CommandLine::Format format) {
    // The exit status depends only on whether the seven-key listing completed. The full report's
    // refused or damaged locations appear in the output but do not affect the status.
    if (format == CommandLine::Format::Json) {
        JsonListing listing;
        const bool complete = ListAutoruns(program, listing);
        const std::string locations =
            xml != nullptr ? AutostartLocationsJson(autostart::ListFullAutostart(program, *xml), "  ") : "";
        return written(console, listing.document(complete, locations), complete ? kUnchanged : kCouldNotRun);
    }
    TextListing listing;
    const bool complete = ListAutoruns(program, listing);
    if (xml != nullptr) listing.out += AutostartReportText(autostart::ListFullAutostart(program, *xml));
    return written(console, listing.out, complete ? kUnchanged : kCouldNotRun);
}

// Binary mode keeps the bytes as stored. Only bad() counts as a failure, because reaching the end
// of the file is the normal way the copy stops.
std::optional<std::string> readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) return std::nullopt;
    return bytes;
}

}  // namespace

int RunAutorunsCommand(Program& program, platform::Console& console, CommandLine::Format format) {
    return runListing(program, console, nullptr, format);
}

int RunFullAutorunsCommand(Program& program, platform::Console& console, platform::XmlParser& xml,
                           CommandLine::Format format) {
    return runListing(program, console, &xml, format);
}

int RunAutorunsCompareCommand(Program& program, platform::Console& console, platform::XmlParser& xml,
                              const std::string& baselinePath, CommandLine::Format format) {
    // The path is the host's own text, as given on the command line: printed as it came.
    const auto bytes = readFile(baselinePath);
    if (!bytes) {
        console.writeErr("korvalen: cannot read '" + baselinePath + "'\n");
        return kCouldNotRun;
    }
    std::string error;
    const auto baseline = ReadSavedAutostartReport(*bytes, &error);
    // The parser's error is CP1252 text and is converted before it is printed on the UTF-8
    // console.
    if (!baseline) {
        console.writeErr("korvalen: '" + baselinePath + "' is not a saved 'korvalen --autoruns --all --format json': " +
                         text::cp1252ToUtf8(error) + "\n");
        return kCouldNotRun;
    }
    const auto differences = CompareAutostartReports(*baseline, autostart::ListFullAutostart(program, xml));
    // Removals alone leave the status at kUnchanged. Any addition, change or newly unreadable
    // location or item gives kChanged.
    const int status = differences.added.empty() && differences.changed.empty() && differences.unreadable.empty()
                           ? kUnchanged
                           : kChanged;
    // `written` can still turn either status into kCouldNotRun if the output fails.
    return written(console,
                   format == CommandLine::Format::Json ? AutostartDifferencesJson(differences)
                                                       : AutostartDifferencesText(differences),
                   status);
}

}  // namespace korvalen::cli
