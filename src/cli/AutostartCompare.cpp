/*
 * Reads a full auto-start report saved as JSON, compares it with a current one, and renders the
 * differences as text or JSON. Reader walks the parsed document and keeps only its first error,
 * after which every read returns an empty value, so a damaged baseline yields a single message.
 * Entries are matched on place, view, name and an occurrence number, and sorted into added,
 * removed and changed. Locations or items that have become unreadable since the baseline are
 * listed apart, so hidden entries are not reported only as removals.
 */
#include "cli/AutostartCompare.h"

#include <map>
#include <set>
#include <utility>
#include <vector>
#include <nlohmann/json.hpp>
#include <tuple>

#include "cli/AutostartReportOutput.h"
#include "cli/Json.h"
#include "text/Cp1252.h"

namespace korvalen::cli {
namespace {

using autostart::AutostartEntry;
using autostart::AutostartLocation;
using autostart::AutostartReport;
using autostart::FileState;
using autostart::LocationState;
using nlohmann::json;

// Reads one level of the saved document; the first thing out of place is kept as the error.
class Reader {
public:
    // Stays empty until something is out of place. Once set, no later call overwrites it.
    std::string error;

    // After an error, or when the member is absent or of the wrong type, this returns null.
    // Callers then read an empty string or an empty array.
    const json* member(const json& object, const char* name, json::value_t type, const std::string& where) {
        if (!error.empty()) return nullptr;
        const auto found = object.find(name);
        if (found == object.end() || found->type() != type) {
            error = where + " has no " + (type == json::value_t::array ? "array" : "string") + " \"" + name + "\"";
            return nullptr;
        }
        return &*found;
    }
    std::string text(const json& object, const char* name, const std::string& where) {
        const json* value = member(object, name, json::value_t::string, where);
        // Saved text is UTF-8, but reports hold CP1252, so it is converted on the way in.
        return value == nullptr ? std::string() : text::utf8ToCp1252(value->get_ref<const std::string&>());
    }
    const json& array(const json& object, const char* name, const std::string& where) {
        // A shared empty array lets a loop over a missing member run zero times.
        static const json kEmpty = json::array();
        const json* value = member(object, name, json::value_t::array, where);
        return value == nullptr ? kEmpty : *value;
    }
    bool objectAt(const json& value, const std::string& where) {
        if (error.empty() && !value.is_object()) error = where + " is not an object";
        return error.empty();
    }
    // An array of objects each holding "name" and one more string, `second`.
    std::vector<std::pair<std::string, std::string>> pairs(const json& object, const char* name, const char* second,
                                                           const std::string& where) {
        std::vector<std::pair<std::string, std::string>> out;
        for (const auto& item : array(object, name, where)) {
            // The first item that is not an object stops the loop and sets the error.
            if (!objectAt(item, where)) break;
            // Read into a local first because the order in which function arguments are evaluated
            // is unspecified. This keeps "name" checked before `second`, so a missing name is the
            // error reported.
            std::string first = text(item, "name", where);
            out.emplace_back(std::move(first), text(item, second, where));
        }
        return out;
    }
};

// Tries each candidate's name against the word in turn and returns the first match, or nullopt
// when none matches.
template <typename State, typename Name>
std::optional<State> stateNamed(std::string_view word, std::initializer_list<State> states, Name name) {
    for (const State state : states) {
        if (name(state) == word) return state;
    }
    return std::nullopt;
}

std::optional<AutostartEntry> readEntry(Reader& r, const json& value, const std::string& where) {
    if (!r.objectAt(value, where)) return std::nullopt;
    AutostartEntry entry;
    entry.name = r.text(value, "name", where);
    entry.command = r.text(value, "command", where);
    entry.image = r.text(value, "image", where);
    const std::string file = r.text(value, "file", where);
    const auto state = stateNamed(file, {FileState::Found, FileState::NotFound, FileState::Unknown}, FileStateName);
    // Set only when nothing failed earlier. An earlier missing "file" would otherwise be replaced
    // by an unknown-state message about an empty word.
    if (r.error.empty() && !state) r.error = where + " has an unknown file state \"" + file + "\"";
    if (state) entry.file = *state;
    entry.details = r.pairs(value, "details", "value", where + " detail");
    if (!r.error.empty()) return std::nullopt;
    return entry;
}

std::optional<AutostartLocation> readLocation(Reader& r, const json& value, const std::string& where) {
    if (!r.objectAt(value, where)) return std::nullopt;
    AutostartLocation location;
    location.group = r.text(value, "group", where);
    location.place = r.text(value, "place", where);
    location.view = r.text(value, "view", where);
    location.reason = r.text(value, "reason", where);
    // How a place was found says nothing of what starts from it: not needed in a baseline.
    if (value.contains("note")) location.note = r.text(value, "note", where);
    const std::string stateWord = r.text(value, "state", where);
    const auto state = stateNamed(
        stateWord, {LocationState::Listed, LocationState::Missing, LocationState::Refused, LocationState::Damaged},
        LocationStateName);
    if (r.error.empty() && !state) r.error = where + " has an unknown state \"" + stateWord + "\"";
    if (state) location.state = *state;
    const json& entries = r.array(value, "entries", where);
    // The first bad entry ends the whole location, and the error already names it.
    for (std::size_t k = 0; k < entries.size(); ++k) {
        auto entry = readEntry(r, entries[k], where + " entry " + std::to_string(k + 1));
        if (!entry) return std::nullopt;
        location.entries.push_back(std::move(*entry));
    }
    // Each unreadable item needs a "name" and a "reason" string.
    location.unreadable = r.pairs(value, "unreadable", "reason", where + " unreadable item");
    if (!r.error.empty()) return std::nullopt;
    return location;
}

using Key = std::tuple<std::string, std::string, std::string, int>;

// The pointers refer into the report passed to `keyed`, which must outlive the vector.
struct Keyed {
    Key key;
    const AutostartLocation* location;
    const AutostartEntry* entry;
};

// The fourth key part counts earlier entries with the same place, view and name. Two entries "X"
// under one place get 0 and 1, so duplicates are matched in the order they were listed.
std::vector<Keyed> keyed(const AutostartReport& report) {
    std::vector<Keyed> out;
    std::map<std::tuple<std::string, std::string, std::string>, int> seen;
    for (const auto& location : report.locations) {
        for (const auto& entry : location.entries) {
            const int index = seen[{location.place, location.view, entry.name}]++;
            out.push_back({{location.place, location.view, entry.name, index}, &location, &entry});
        }
    }
    return out;
}

bool unreadableState(LocationState state) { return state == LocationState::Refused || state == LocationState::Damaged; }

// The name is not compared because it is already part of the key. Details are compared as ordered
// lists, so reordering alone counts as a change.
bool same(const AutostartEntry& a, const AutostartEntry& b) {
    return a.command == b.command && a.image == b.image && a.file == b.file && a.details == b.details;
}

std::string heading(const AutostartChange& change) {
    // An added change has only `after` and a removed one only `before`, so the one that is present
    // is used.
    const auto& entry = change.after ? *change.after : *change.before;
    return "  " + change.place + (change.view.empty() ? "" : " (" + change.view + ")") + ": " + entry.name + "\n";
}

std::string fileText(const AutostartEntry& entry) {
    return entry.image.empty() ? std::string("(none)")
                               : entry.image + (entry.file == FileState::NotFound ? " (file not found)" : "");
}

std::string entryText(const AutostartEntry& entry) {
    std::string out = "    command: " + entry.command + "\n    file: " + fileText(entry) + "\n";
    for (const auto& [name, value] : entry.details) out.append("    ").append(name).append(": ").append(value) += "\n";
    return out;
}

std::string detailOf(const AutostartEntry& entry, const std::string& name) {
    for (const auto& [key, value] : entry.details) {
        if (key == name) return value;
    }
    return "(none)";
}

// Prints only the fields that differ. Detail names come from both entries in order of first
// appearance, and a name missing from one side shows as "(none)".
std::string changeText(const AutostartEntry& before, const AutostartEntry& after) {
    std::string out;
    const auto line = [&out](const std::string& what, const std::string& was, const std::string& now) {
        if (was != now) out += "    " + what + ": " + was + " -> " + now + "\n";
    };
    line("command", before.command, after.command);
    line("file", fileText(before), fileText(after));
    std::vector<std::string> names;
    for (const auto* entry : {&before, &after}) {
        for (const auto& detail : entry->details) {
            if (std::find(names.begin(), names.end(), detail.first) == names.end()) names.push_back(detail.first);
        }
    }
    for (const auto& name : names) line(name, detailOf(before, name), detailOf(after, name));
    // The entries differ but no field does, so only the order of the details changed.
    if (out.empty()) out = "    details reordered\n";
    return out;
}

std::string changesJson(const std::vector<AutostartChange>& changes) {
    std::string out;
    for (const auto& change : changes) {
        out += (out.empty() ? "\n    " : ",\n    ") + std::string("{\"place\": ") + JsonString(change.place) +
               ", \"view\": " + JsonString(change.view);
        if (change.before) out += ", \"before\": " + AutostartEntryJson(*change.before);
        if (change.after) out += ", \"after\": " + AutostartEntryJson(*change.after);
        out += "}";
    }
    // An empty list closes at once as "[]".
    return "[" + out + (out.empty() ? "]" : "\n  ]");
}

std::string unreadableJson(const std::vector<AutostartUnreadable>& items) {
    std::string out;
    for (const auto& item : items) {
        out += (out.empty() ? "\n    " : ",\n    ") + std::string("{\"place\": ") + JsonString(item.place) +
               ", \"view\": " + JsonString(item.view) + ", \"name\": " + JsonString(item.name) +
               ", \"reason\": " + JsonString(item.reason) + "}";
    }
    return "[" + out + (out.empty() ? "]" : "\n  ]");
}

}  // namespace

std::optional<AutostartReport> ReadSavedAutostartReport(std::string_view json, std::string* error) {
    // Parsing with exceptions turned off marks bad JSON as discarded instead of throwing.
    const auto document = nlohmann::json::parse(json.begin(), json.end(), nullptr, false);
    Reader r;
    if (document.is_discarded()) {
        r.error = "not JSON";
    } else if (!document.is_object()) {
        r.error = "not a JSON object";
    }
    AutostartReport report;
    if (r.error.empty()) {
        const nlohmann::json& locations = r.array(document, "locations", "the document");
        // Stops at the first error. A location whose entry failed is not added, and its error is
        // then returned.
        for (std::size_t k = 0; k < locations.size() && r.error.empty(); ++k) {
            if (auto location = readLocation(r, locations[k], "location " + std::to_string(k + 1))) {
                report.locations.push_back(std::move(*location));
            }
        }
    }
    // The error is only written out when the caller gave a place for it.
    if (!r.error.empty()) {
        if (error != nullptr) *error = r.error;
        return std::nullopt;
    }
    return report;
}

AutostartDifferences CompareAutostartReports(const AutostartReport& baseline, const AutostartReport& now) {
    AutostartDifferences out;
    const auto before = keyed(baseline);
    const auto after = keyed(now);
    std::map<Key, const Keyed*> beforeByKey;
    // Keys are unique within one report because of the occurrence index, so emplace loses nothing.
    for (const auto& item : before) beforeByKey.emplace(item.key, &item);
    std::map<Key, const Keyed*> afterByKey;
    for (const auto& item : after) afterByKey.emplace(item.key, &item);
    for (const auto& item : after) {
        const auto found = beforeByKey.find(item.key);
        // A key only in the current report is added. A key in both with different content is
        // changed.
        if (found == beforeByKey.end()) {
            out.added.push_back({item.location->place, item.location->view, std::nullopt, *item.entry});
        } else if (!same(*found->second->entry, *item.entry)) {
            out.changed.push_back({item.location->place, item.location->view, *found->second->entry, *item.entry});
        }
    }
    // A key present only in the baseline counts as removed, even when its location has become
    // unreadable. The unreadable list below shows that case alongside.
    for (const auto& item : before) {
        if (!afterByKey.contains(item.key)) {
            out.removed.push_back({item.location->place, item.location->view, *item.entry, std::nullopt});
        }
    }
    // Damaging a location or a task file hides what it starts: that must not pass for a removal.
    std::set<std::pair<std::string, std::string>> unreadableBefore;
    std::set<std::tuple<std::string, std::string, std::string>> itemsBefore;
    for (const auto& location : baseline.locations) {
        if (unreadableState(location.state)) unreadableBefore.emplace(location.place, location.view);
        for (const auto& item : location.unreadable) itemsBefore.emplace(location.place, location.view, item.first);
    }
    for (const auto& location : now.locations) {
        // Only locations that turned refused or damaged since the baseline are listed. An empty
        // name marks the whole location rather than one item.
        if (unreadableState(location.state) && !unreadableBefore.contains({location.place, location.view})) {
            out.unreadable.push_back({location.place, location.view, {}, location.reason});
        }
        for (const auto& [name, reason] : location.unreadable) {
            if (!itemsBefore.contains({location.place, location.view, name})) {
                out.unreadable.push_back({location.place, location.view, name, reason});
            }
        }
    }
    return out;
}

std::string AutostartDifferencesText(const AutostartDifferences& differences) {
    std::string out;
    // Each heading appears only when its list has items.
    if (!differences.added.empty()) out += "Added:\n";
    for (const auto& change : differences.added) out += heading(change) + entryText(*change.after);
    if (!differences.removed.empty()) out += "Removed:\n";
    for (const auto& change : differences.removed) out += heading(change) + entryText(*change.before);
    if (!differences.changed.empty()) out += "Changed:\n";
    for (const auto& change : differences.changed) out += heading(change) + changeText(*change.before, *change.after);
    if (!differences.unreadable.empty()) out += "Unreadable now:\n";
    for (const auto& item : differences.unreadable) {
        out += "  " + item.place + (item.view.empty() ? "" : " (" + item.view + ")") +
               (item.name.empty() ? "" : ": " + item.name) + "\n    " + item.reason + "\n";
    }
    if (out.empty()) out = "Nothing added, removed or changed.\n";
    // The text is built in CP1252 and converted once at the end.
    return text::cp1252ToUtf8(out);
}

std::string AutostartDifferencesJson(const AutostartDifferences& differences) {
    // All four arrays are always present, even when they are empty.
    return "{\n  \"added\": " + changesJson(differences.added) +
           ",\n  \"removed\": " + changesJson(differences.removed) +
           ",\n  \"changed\": " + changesJson(differences.changed) +
           ",\n  \"unreadable\": " + unreadableJson(differences.unreadable) + "\n}\n";
}

}  // namespace korvalen::cli
