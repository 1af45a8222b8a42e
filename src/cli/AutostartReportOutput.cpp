/*
 * Renders an auto-start report in two forms: plain text for the terminal and a JSON array of
 * locations. The text is assembled in Windows-1252 and converted to UTF-8 once, at the end. The
 * JSON is built by appending one location after another, with AutostartEntryJson supplying each
 * entry's object. FileStateName and LocationStateName give the words the JSON uses for the states.
 */
#include "cli/AutostartReportOutput.h"

#include "cli/Json.h"
#include "text/Cp1252.h"

namespace korvalen::cli {
namespace {

using autostart::AutostartLocation;
using autostart::FileState;
using autostart::LocationState;

// Appends each part in turn: no temporary strings for a report of thousands of lines.
template <typename... Parts>
void append(std::string& out, const Parts&... parts) {
    (out.append(parts), ...);
}

// With an empty view, the result is the place alone; a place "Run" with view "64-bit" gives "Run
// (64-bit)".
std::string placeAndView(const AutostartLocation& location) {
    return location.view.empty() ? location.place : location.place + " (" + location.view + ")";
}

void addLocationText(const AutostartLocation& location, std::string& out) {
    std::string heading = "  " + placeAndView(location);
    // A listed location gets ": empty" only when it has neither entries nor unreadable items, so a
    // location holding only unreadable items has a bare heading followed by its unreadable lines.
    switch (location.state) {
        case LocationState::Missing: heading += ": not there, nothing starts from it"; break;
        case LocationState::Refused: heading += ": could not be read: " + location.reason; break;
        case LocationState::Damaged: heading += ": damaged: " + location.reason; break;
        case LocationState::Listed:
            if (location.entries.empty() && location.unreadable.empty()) heading += ": empty";
            break;
    }
    append(out, heading, "\n");
    if (!location.note.empty()) append(out, "    (", location.note, ")\n");
    for (const auto& entry : location.entries) {
        append(out, "    ", entry.name, "\n      command: ", entry.command, "\n");
        // The file line appears only when the entry has an image; only NotFound is marked, so
        // Found and Unknown print the same way.
        if (!entry.image.empty()) {
            append(out, "      file: ", entry.image, entry.file == FileState::NotFound ? " (file not found)\n" : "\n");
        }
        for (const auto& [name, value] : entry.details) append(out, "      ", name, ": ", value, "\n");
    }
    for (const auto& [name, reason] : location.unreadable) append(out, "    ", name, ": unreadable: ", reason, "\n");
}

}  // namespace

std::string_view FileStateName(FileState state) {
    switch (state) {
        case FileState::Found: return "found";
        case FileState::NotFound: return "not found";
        case FileState::Unknown: return "unknown";
    }
    // The switch handles every enumerator; this return is reached only for a value outside the
    // enum.
    return "unknown";
}

std::string_view LocationStateName(LocationState state) {
    switch (state) {
        case LocationState::Listed: return "listed";
        case LocationState::Missing: return "missing";
        case LocationState::Refused: return "refused";
        case LocationState::Damaged: return "damaged";
    }
    // As in FileStateName, a value outside the enum falls through and is named "damaged".
    return "damaged";
}

std::string AutostartReportText(const autostart::AutostartReport& report) {
    std::string out;
    const std::string* group = nullptr;
    for (const auto& location : report.locations) {
        // A heading is printed whenever a location's group differs from the one before it. A group
        // whose locations are not adjacent therefore gets its heading once per run of locations.
        // The pointer stays valid because the report is const for the whole loop.
        if (group == nullptr || *group != location.group) {
            out += "\n" + location.group + "\n";
            group = &location.group;
        }
        addLocationText(location, out);
    }
    // Every piece appended above is Windows-1252, so a single conversion here turns the whole
    // report into UTF-8.
    return text::cp1252ToUtf8(out);
}

std::string AutostartEntryJson(const autostart::AutostartEntry& entry) {
    std::string details;
    for (const auto& [name, value] : entry.details) {
        // Only the first detail has no leading ", ", which keeps the separators between items.
        details += (details.empty() ? "" : ", ") + std::string("{\"name\": ") + JsonString(name) +
                   ", \"value\": " + JsonString(value) + "}";
    }
    return "{\"name\": " + JsonString(entry.name) + ", \"command\": " + JsonString(entry.command) +
           ", \"image\": " + JsonString(entry.image) + ", \"file\": " + JsonString(FileStateName(entry.file)) +
           ", \"details\": [" + details + "]}";
}

std::string AutostartLocationsJson(const autostart::AutostartReport& report, std::string_view indent) {
    const std::string in(indent);
    std::string out = "[";
    for (const auto& location : report.locations) {
        // Comparing the element's address with data() detects the first location. The first gets
        // "\n" and the rest ",\n", and every line after the opening bracket starts with the
        // indent.
        append(out, &location == report.locations.data() ? "\n" : ",\n", in,
               "  {\"group\": ", JsonString(location.group), ", \"place\": ", JsonString(location.place),
               ", \"view\": ", JsonString(location.view),
               ", \"state\": ", JsonString(LocationStateName(location.state)),
               ", \"reason\": ", JsonString(location.reason), ", \"note\": ", JsonString(location.note), ",\n", in,
               "   \"entries\": [");
        for (const auto& entry : location.entries) {
            append(out, &entry == location.entries.data() ? "\n" : ",\n", in, "     ", AutostartEntryJson(entry));
        }
        // With no entries the array stays "[]" on one line; otherwise the closing bracket goes on
        // its own indented line.
        if (!location.entries.empty()) append(out, "\n", in, "   ");
        append(out, "],\n", in, "   \"unreadable\": [");
        for (const auto& [name, reason] : location.unreadable) {
            // Comparing with the address of the front pair's name detects the first unreadable
            // item, so separators go only between items.
            append(out, &name == &location.unreadable.front().first ? "" : ", ", "{\"name\": ", JsonString(name),
                   ", \"reason\": ", JsonString(reason), "}");
        }
        out += "]}";
    }
    // An empty report gives "[]"; otherwise the closing bracket sits on its own line at the
    // indent.
    return out + (report.locations.empty() ? "]" : "\n" + in + "]");
}

}  // namespace korvalen::cli
