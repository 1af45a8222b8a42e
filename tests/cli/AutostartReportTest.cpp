/*
 * Tests how an AutostartReport is rendered as text and JSON, how a saved JSON report is read back,
 * and how two reports are compared. The comparison yields added, removed, changed and unreadable
 * lists, which are then rendered themselves. sample() builds one report that covers each location
 * state and file state. Most tests take fresh copies of it and mutate locations by index, so its
 * order is part of the test contract.
 */
#include <gtest/gtest.h>

#include <functional>

#include <string>
#include <vector>

#include "cli/AutostartCompare.h"
#include "cli/AutostartReportOutput.h"

using namespace korvalen;
using autostart::AutostartEntry;
using autostart::AutostartLocation;
using autostart::AutostartReport;
using autostart::FileState;
using autostart::LocationState;

namespace {

// Shared with the expected strings, so a change here moves every expectation at once.
const std::string kRun = "HKLM\\Software\\Microsoft\\Windows\\CurrentVersion\\Run";
const std::string kServices = "HKLM\\System\\CurrentControlSet\\Services";

// Brace-initialises the entry in member order: name, command, image, file, details.
AutostartEntry entry(std::string name, std::string command, std::string image, FileState file,
                     std::vector<std::pair<std::string, std::string>> details = {}) {
    return {std::move(name), std::move(command), std::move(image), file, std::move(details)};
}

// Sets every field but note, which callers set afterwards where they need it.
AutostartLocation location(std::string group, std::string place, std::string view, LocationState state,
                           std::string reason, std::vector<AutostartEntry> entries,
                           std::vector<std::pair<std::string, std::string>> unreadable) {
    AutostartLocation out;
    out.group = std::move(group);
    out.place = std::move(place);
    out.view = std::move(view);
    out.state = state;
    out.reason = std::move(reason);
    out.entries = std::move(entries);
    out.unreadable = std::move(unreadable);
    return out;
}

// Every state and kind of item, with Windows-1252 text beyond ASCII.
AutostartReport sample() {
    // Index order relied on later: 0 is Run 64-bit, listed with two entries; 1 is Run 32-bit,
    // missing; 2 is HKCU Run, empty; 3 is Services, refused; 4 is Tasks, damaged, with one entry
    // and one unreadable item. \xe9 and \x80 are Windows-1252 bytes; the expectations show them as
    // é and €.
    AutostartReport report;
    report.locations.push_back(
        location("Run keys", kRun, "64-bit", LocationState::Listed, "",
                 {entry("Caf\xe9", "\"C:\\Tools\\caf\xe9.exe\" /q", "C:\\Tools\\caf\xe9.exe", FileState::Found),
                  entry("Gone", "C:\\gone.exe", "C:\\gone.exe", FileState::NotFound)},
                 {}));
    report.locations.push_back(location("Run keys", kRun, "32-bit", LocationState::Missing, "", {}, {}));
    // The note prints on its own line in parentheses under its location.
    report.locations.back().note = "only on 64-bit Windows";
    report.locations.push_back(location("Run keys", "HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Run", "64-bit",
                                        LocationState::Listed, "", {}, {}));
    report.locations.push_back(
        location("Services", kServices, "", LocationState::Refused, "administrator rights needed", {}, {}));
    report.locations.push_back(location(
        "Scheduled tasks", "C:\\Windows\\System32\\Tasks", "", LocationState::Damaged, "a folder would not open",
        {entry("\\Up \x80", "up.exe", "", FileState::Unknown, {{"Enabled", "no"}, {"Triggers", "logon, boot"}})},
        {{"\\Broken", "not a task file: no Actions"}}));
    return report;
}

// Puts the locations array inside the same outer object a saved report has, with fixed complete
// and entries members, so whole documents can be compared as strings.
std::string document(const AutostartReport& report) {
    return "{\"complete\": true, \"entries\": [], \"locations\": " + cli::AutostartLocationsJson(report, "  ") + "}";
}

}  // namespace

TEST(AutostartReportOutput, TextGroupsLocationsAndSaysWhatEachHolds) {
    // Each group heading follows a blank line and appears once above its consecutive locations. A
    // view is shown in parentheses only when non-empty. Listed with no entries prints "empty".
    // Refused and Damaged print their reason, yet Damaged still lists its entries and unreadable
    // items. NotFound adds "(file not found)", and an empty image prints no file line. Details
    // print as "name: value".
    EXPECT_EQ(cli::AutostartReportText(sample()),
              "\nRun keys\n"
              "  " +
                  kRun +
                  " (64-bit)\n"
                  "    Caf\u00e9\n"
                  "      command: \"C:\\Tools\\caf\u00e9.exe\" /q\n"
                  "      file: C:\\Tools\\caf\u00e9.exe\n"
                  "    Gone\n"
                  "      command: C:\\gone.exe\n"
                  "      file: C:\\gone.exe (file not found)\n"
                  "  " +
                  kRun +
                  " (32-bit): not there, nothing starts from it\n"
                  "    (only on 64-bit Windows)\n"
                  "  HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Run (64-bit): empty\n"
                  "\nServices\n"
                  "  " +
                  kServices +
                  ": could not be read: administrator rights needed\n"
                  "\nScheduled tasks\n"
                  "  C:\\Windows\\System32\\Tasks: damaged: a folder would not open\n"
                  "    \\Up \u20ac\n"
                  "      command: up.exe\n"
                  "      Enabled: no\n"
                  "      Triggers: logon, boot\n"
                  "    \\Broken: unreadable: not a task file: no Actions\n");
}

// What is saved reads back as the same report: the compare's baseline depends on it.
TEST(AutostartReportOutput, JsonReadsBackAsTheSameReport) {
    // Writing, reading and writing again must give identical bytes. A field the reader drops,
    // reorders or re-encodes breaks this equality.
    const std::string saved = document(sample());
    std::string error;
    const auto back = cli::ReadSavedAutostartReport(saved, &error);
    ASSERT_TRUE(back) << error;
    EXPECT_EQ(document(*back), saved);
    // Confirms the Windows-1252 é was turned into UTF-8 when written.
    EXPECT_NE(saved.find("\"name\": \"Caf\u00e9\""), std::string::npos) << "UTF-8 in the document";
    // An empty report still writes the locations member, as an empty array.
    EXPECT_EQ(document(AutostartReport{}), "{\"complete\": true, \"entries\": [], \"locations\": []}");
}

TEST(AutostartReportOutput, ABaselineThatIsNotASavedReportIsNamedInOneLine) {
    // These two are deliberately unfinished object texts; each case appends the rest of the
    // location or entry.
    const std::string location = R"({"group": "g", "place": "p", "view": "", "state": "listed", "reason": "", )";
    const std::string entry = R"({"name": "n", "command": "c", "image": "i", "file": )";
    struct Case {
        std::string json;
        std::string error;
    };
    // Element positions in messages count from 1, so the bare 7 after a valid location is
    // "location 2". A missing locations member and a non-array one share one message. Detail and
    // unreadable-item messages name their location and entry but no index of their own. The last
    // case supplies every field and fails only on the state string.
    const std::vector<Case> cases = {
        {"", "not JSON"},
        {"{\"locations\": [", "not JSON"},
        {"[]", "not a JSON object"},
        {R"({"complete": true, "entries": []})", "the document has no array \"locations\""},
        {R"({"locations": {}})", "the document has no array \"locations\""},
        {R"({"locations": [1]})", "location 1 is not an object"},
        {R"({"locations": [{"group": "g"}]})", "location 1 has no string \"place\""},
        {R"({"locations": [)" + location + R"("entries": [], "unreadable": []}, 7]})", "location 2 is not an object"},
        {R"({"locations": [)" + location + R"("entries": [)" + entry +
             R"("lost", "details": []}], "unreadable": []}]})",
         "location 1 entry 1 has an unknown file state \"lost\""},
        {R"({"locations": [)" + location + R"("entries": [)" + entry + R"("found", "details": [{"name": "Start"}]}],
           "unreadable": []}]})",
         "location 1 entry 1 detail has no string \"value\""},
        {R"({"locations": [)" + location + R"("entries": [], "unreadable": [{"name": 3, "reason": "r"}]}]})",
         "location 1 unreadable item has no string \"name\""},
        {R"({"locations": [{"group": "g", "place": "p", "view": "", "state": "fine", "reason": "", "entries": [],
           "unreadable": []}]})",
         "location 1 has an unknown state \"fine\""},
    };
    for (const auto& c : cases) {
        std::string error;
        EXPECT_FALSE(cli::ReadSavedAutostartReport(c.json, &error)) << c.json;
        // The message is compared whole, so the exact wording and the one-line form are part of
        // the contract.
        EXPECT_EQ(error, c.error) << c.json;
    }
}

// An entry's identity is its place, view, name and its repeat count among same-named entries. A
// difference in command, image, file state or details makes it changed. A change of view is a
// removal plus an addition. With {tool} then {tool, twin}, the twin is the second "Tool" and has
// no partner, so it is added. With {tool, tool} then {tool, twin}, it is matched with the second
// one and reported as changed.
TEST(AutostartCompare, EntriesMatchByPlaceViewNameAndRepeat) {
    const AutostartEntry tool = entry("Tool", "tool.exe", "C:\\tool.exe", FileState::Found, {{"Start", "2"}});
    // Relies on locations being AutostartReport's first member.
    const auto report = [](std::vector<AutostartLocation> locations) { return AutostartReport{std::move(locations)}; };
    const auto run = [](std::string view, std::vector<AutostartEntry> entries) {
        return location("Run keys", kRun, std::move(view), LocationState::Listed, "", std::move(entries), {});
    };
    AutostartEntry otherCommand = tool;
    otherCommand.command = "tool.exe /evil";
    AutostartEntry otherImage = tool;
    otherImage.image = "C:\\evil\\tool.exe";
    AutostartEntry nowMissing = tool;
    nowMissing.file = FileState::NotFound;
    AutostartEntry otherDetail = tool;
    otherDetail.details = {{"Start", "3"}};
    AutostartEntry twin = tool;
    twin.command = "twin.exe";
    struct Case {
        const char* what;
        AutostartReport baseline, now;
        // place (view): name of each added, removed and changed entry
        std::vector<std::string> added, removed, changed;
    };
    const std::string at64 = kRun + " (64-bit): Tool";
    const std::string at32 = kRun + " (32-bit): Tool";
    // In "removed", the now report has no locations at all, yet the entry is still reported as
    // removed rather than unreadable.
    const std::vector<Case> cases = {
        {"same", report({run("64-bit", {tool})}), report({run("64-bit", {tool})}), {}, {}, {}},
        {"added", report({run("64-bit", {})}), report({run("64-bit", {tool})}), {at64}, {}, {}},
        {"removed", report({run("64-bit", {tool})}), report({}), {}, {at64}, {}},
        {"command", report({run("64-bit", {tool})}), report({run("64-bit", {otherCommand})}), {}, {}, {at64}},
        {"image", report({run("64-bit", {tool})}), report({run("64-bit", {otherImage})}), {}, {}, {at64}},
        {"file", report({run("64-bit", {tool})}), report({run("64-bit", {nowMissing})}), {}, {}, {at64}},
        {"details", report({run("64-bit", {tool})}), report({run("64-bit", {otherDetail})}), {}, {}, {at64}},
        {"moved to the other view",
         report({run("64-bit", {tool})}),
         report({run("32-bit", {tool})}),
         {at32},
         {at64},
         {}},
        {"a second of the same name",
         report({run("64-bit", {tool})}),
         report({run("64-bit", {tool, twin})}),
         {at64},
         {},
         {}},
        {"the second of the same name changed",
         report({run("64-bit", {tool, tool})}),
         report({run("64-bit", {tool, twin})}),
         {},
         {},
         {at64}},
    };
    // Uses after when it is set and before otherwise: additions carry only after and removals
    // carry only before.
    const auto named = [](const std::vector<cli::AutostartChange>& changes) {
        std::vector<std::string> out;
        for (const auto& change : changes) {
            out.push_back(change.place + " (" + change.view +
                          "): " + (change.after ? change.after : change.before)->name);
        }
        return out;
    };
    for (const auto& c : cases) {
        const auto differences = cli::CompareAutostartReports(c.baseline, c.now);
        EXPECT_EQ(named(differences.added), c.added) << c.what;
        EXPECT_EQ(named(differences.removed), c.removed) << c.what;
        EXPECT_EQ(named(differences.changed), c.changed) << c.what;
    }
}

TEST(AutostartCompare, TextAndJsonNameEachDifference) {
    AutostartReport before = sample();
    AutostartReport now = sample();
    // This must come before the erase, because erasing index 0 moves Gone down to index 0.
    now.locations[0].entries[1].file = FileState::Found;
    now.locations[0].entries.erase(now.locations[0].entries.begin());
    // Services going from refused to listed adds Evil. The state change alone yields no unreadable
    // difference, as the output shows.
    now.locations[3].state = LocationState::Listed;
    now.locations[3].entries.push_back(entry("Evil", "C:\\e.sys", "C:\\e.sys", FileState::Found, {{"Start", "0"}}));
    now.locations[4].entries[0].details[0].second = "yes";
    const auto differences = cli::CompareAutostartReports(before, now);
    // Sections come in the order Added, Removed, Changed. Added and removed entries print command,
    // file and details. Changed entries print only the lines that differ, as "before -> after". A
    // location with an empty view prints no parentheses.
    EXPECT_EQ(cli::AutostartDifferencesText(differences),
              "Added:\n"
              "  " +
                  kServices +
                  ": Evil\n"
                  "    command: C:\\e.sys\n"
                  "    file: C:\\e.sys\n"
                  "    Start: 0\n"
                  "Removed:\n"
                  "  " +
                  kRun +
                  " (64-bit): Caf\u00e9\n"
                  "    command: \"C:\\Tools\\caf\u00e9.exe\" /q\n"
                  "    file: C:\\Tools\\caf\u00e9.exe\n"
                  "Changed:\n"
                  "  " +
                  kRun +
                  " (64-bit): Gone\n"
                  "    file: C:\\gone.exe (file not found) -> C:\\gone.exe\n"
                  "  C:\\Windows\\System32\\Tasks: \\Up \u20ac\n"
                  "    Enabled: no -> yes\n");
    // Identical reports print a single sentence instead of empty sections.
    EXPECT_EQ(cli::AutostartDifferencesText(cli::CompareAutostartReports(now, now)),
              "Nothing added, removed or changed.\n");
    // Additions carry only "after", removals only "before", and changes carry both entries whole.
    // Backslashes and quotes are escaped and text is UTF-8. The "unreadable" array is written even
    // when empty.
    EXPECT_EQ(
        cli::AutostartDifferencesJson(differences),
        "{\n"
        "  \"added\": [\n"
        "    {\"place\": \"HKLM\\\\System\\\\CurrentControlSet\\\\Services\", \"view\": \"\", \"after\": "
        "{\"name\": \"Evil\", \"command\": \"C:\\\\e.sys\", \"image\": \"C:\\\\e.sys\", \"file\": \"found\", "
        "\"details\": [{\"name\": \"Start\", \"value\": \"0\"}]}}\n"
        "  ],\n"
        "  \"removed\": [\n"
        "    {\"place\": \"HKLM\\\\Software\\\\Microsoft\\\\Windows\\\\CurrentVersion\\\\Run\", \"view\": "
        "\"64-bit\", \"before\": {\"name\": \"Caf\u00e9\", \"command\": \"\\\"C:\\\\Tools\\\\caf\u00e9.exe\\\" /q\", "
        "\"image\": \"C:\\\\Tools\\\\caf\u00e9.exe\", \"file\": \"found\", \"details\": []}}\n"
        "  ],\n"
        "  \"changed\": [\n"
        "    {\"place\": \"HKLM\\\\Software\\\\Microsoft\\\\Windows\\\\CurrentVersion\\\\Run\", \"view\": "
        "\"64-bit\", \"before\": {\"name\": \"Gone\", \"command\": \"C:\\\\gone.exe\", \"image\": "
        "\"C:\\\\gone.exe\", \"file\": \"not found\", \"details\": []}, \"after\": {\"name\": \"Gone\", "
        "\"command\": \"C:\\\\gone.exe\", \"image\": \"C:\\\\gone.exe\", \"file\": \"found\", \"details\": []}},\n"
        "    {\"place\": \"C:\\\\Windows\\\\System32\\\\Tasks\", \"view\": \"\", \"before\": {\"name\": "
        "\"\\\\Up \u20ac\", \"command\": \"up.exe\", \"image\": \"\", \"file\": \"unknown\", \"details\": "
        "[{\"name\": \"Enabled\", \"value\": \"no\"}, {\"name\": \"Triggers\", \"value\": \"logon, boot\"}]}, "
        "\"after\": {\"name\": \"\\\\Up \u20ac\", \"command\": \"up.exe\", \"image\": \"\", \"file\": "
        "\"unknown\", \"details\": [{\"name\": \"Enabled\", \"value\": \"yes\"}, {\"name\": \"Triggers\", "
        "\"value\": \"logon, boot\"}]}}\n"
        "  ],\n"
        "  \"unreadable\": []\n"
        "}\n");
}

// Damaging a location or a task file hides what it starts; the compare says so instead of
// passing it off as a removal.
TEST(AutostartCompare, WhatCannotBeReadNowAndCouldBeforeIsADifference) {
    struct Case {
        const char* what;
        std::function<void(AutostartReport&)> change;
        // place (view): name - reason
        std::vector<std::string> unreadable;
    };
    // A location that turns damaged or refused becomes one item with an empty name and the
    // location's reason, and its cleared entries are not counted as removed. A location already
    // refused, or a task already unreadable before, yields nothing, even when its reason changed.
    // A new unreadable task file is named.
    const std::vector<Case> cases = {
        {"nothing changed", [](AutostartReport&) {}, {}},
        {"a location damaged now",
         [](AutostartReport& r) {
             r.locations[0].state = LocationState::Damaged;
             r.locations[0].reason = "the key is damaged";
             r.locations[0].entries.clear();
         },
         {kRun + " (64-bit):  - the key is damaged"}},
        {"a location refused now",
         [](AutostartReport& r) {
             r.locations[2].state = LocationState::Refused;
             r.locations[2].reason = "access denied";
         },
         {"HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Run (64-bit):  - access denied"}},
        {"refused before and now", [](AutostartReport& r) { r.locations[3].reason = "still refused"; }, {}},
        {"a task file unreadable now",
         [](AutostartReport& r) { r.locations[4].unreadable.emplace_back("\\Evil", "cut short"); },
         {"C:\\Windows\\System32\\Tasks ():  \\Evil - cut short"}},
        {"the same task file unreadable as before",
         [](AutostartReport& r) { r.locations[4].unreadable[0].second = "another reason"; },
         {}},
    };
    for (const auto& c : cases) {
        AutostartReport now = sample();
        c.change(now);
        const auto differences = cli::CompareAutostartReports(sample(), now);
        std::vector<std::string> named;
        for (const auto& item : differences.unreadable) {
            // A space goes before the name only when there is one, so location-level items show
            // two spaces before the dash.
            named.push_back(item.place + " (" + item.view + "): " + (item.name.empty() ? "" : " " + item.name) + " - " +
                            item.reason);
        }
        EXPECT_EQ(named, c.unreadable) << c.what;
    }
    AutostartReport now = sample();
    now.locations[4].unreadable.emplace_back("\\Evil", "cut short");
    const std::string text = cli::AutostartDifferencesText(cli::CompareAutostartReports(sample(), now));
    // The unreadable section omits empty view parentheses and puts the reason on its own indented
    // line.
    EXPECT_EQ(text, "Unreadable now:\n  C:\\Windows\\System32\\Tasks: \\Evil\n    cut short\n");
}
