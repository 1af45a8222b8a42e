/*
 * Feeds task-definition bytes through ReadTaskFile with a pugixml-backed parser and compares what
 * comes back. The bytes come either from fixture files under the autostart data folder or from XML
 * built inline. The first test checks the enabled flag, the trigger names in file order and the
 * actions, flattened to label and argument pairs. The second test checks that input which is no
 * readable task is refused with a non-empty reason.
 */
#include "autostart/TaskFile.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/linux/PugiXmlParser.h"

namespace korvalen::autostart {
namespace {

// The path is KORVALEN_AUTOSTART_DATA + "/tasks/" + name, opened in binary so byte order marks and
// CR/LF reach the parser untouched. A missing fixture fails through EXPECT_TRUE but still returns
// an empty string, so the case runs on and fails with its own label.
std::string readFixture(const std::string& name) {
    std::ifstream in(std::string(KORVALEN_AUTOSTART_DATA) + "/tasks/" + name, std::ios::binary);
    EXPECT_TRUE(in) << name;
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Wraps a body in a Task root with the task namespace and an XML declaration, so inline cases
// spell out only the part under test.
std::string task(const std::string& body) {
    return "<?xml version=\"1.0\"?>\n<Task version=\"1.2\" "
           "xmlns=\"http://schemas.microsoft.com/windows/2004/02/mit/task\">" +
           body + "</Task>";
}

using Actions = std::vector<std::pair<std::string, std::string>>;

// A non-empty comClass turns the label into "COM handler " + class + command. In the COM case
// below, command is empty and the Data text arrives as the arguments.
Actions actionsOf(const ScheduledTask& t) {
    Actions out;
    for (const auto& a : t.actions) {
        out.emplace_back(a.comClass.empty() ? a.command : "COM handler " + a.comClass + a.command, a.arguments);
    }
    return out;
}

// One row: a label for messages, the raw bytes, and the expected enabled flag, trigger names and
// flattened actions.
struct Expected {
    std::string what;
    std::string bytes;
    bool enabled;
    std::vector<std::string> triggers;
    Actions actions;
};

TEST(TaskFile, ReadsEnabledTriggersAndActions) {
    // Rows cover the following: " (disabled)" is appended to a trigger whose own Enabled is false;
    // both month schedules read as "monthly"; a CalendarTrigger with no schedule is "calendar"; an
    // unknown trigger keeps its element name; " 0 " and "false" read as false and "1" as true; no
    // Settings means enabled; SendEmail is dropped; namespace prefixes are ignored.
    const std::vector<Expected> cases = {
        {"logon task, UTF-16 with a byte order mark",
         readFixture("Updaters/Tray Helper Logon"),
         true,
         {"logon"},
         {{"\"C:\\Program Files\\Tray Helper\\trayhelper.exe\"", "--check & --quiet"}}},
        {"disabled boot task",
         readFixture("Maintenance/Boot Cleanup"),
         false,
         {"boot"},
         {{"%SystemRoot%\\System32\\cleanmgr.exe", "/sagerun:1"}}},
        {"daily task with a disabled time trigger and two actions",
         readFixture("Maintenance/Nightly Backup"),
         true,
         {"daily", "time (disabled)"},
         {{"C:\\Windows\\System32\\robocopy.exe", "C:\\Users D:\\Backup /MIR"},
          {"C:\\Program Files\\Old Updater\\updater.exe", ""}}},
        {"every kind of trigger, in file order",
         task("<Triggers><BootTrigger/><LogonTrigger/><TimeTrigger/>"
              "<CalendarTrigger><ScheduleByDay/></CalendarTrigger><CalendarTrigger><ScheduleByWeek/></CalendarTrigger>"
              "<CalendarTrigger><ScheduleByMonth/></CalendarTrigger>"
              "<CalendarTrigger><ScheduleByMonthDayOfWeek/></CalendarTrigger><CalendarTrigger/>"
              "<IdleTrigger/><RegistrationTrigger/><EventTrigger/><SessionStateChangeTrigger/>"
              "<WnfStateChangeTrigger/></Triggers>"),
         true,
         {"boot", "logon", "time", "daily", "weekly", "monthly", "monthly", "calendar", "idle", "registration", "event",
          "session state change", "WnfStateChangeTrigger"},
         {}},
        {"booleans as the schema writes them, blanks around values",
         task("<Settings><Enabled> 0 </Enabled></Settings><Triggers><LogonTrigger><Enabled>1</Enabled>"
              "</LogonTrigger><BootTrigger><Enabled>\r\n  false\r\n</Enabled></BootTrigger></Triggers>"
              "<Actions><Exec><Command>\r\n  C:\\a.exe  </Command></Exec></Actions>"),
         false,
         {"logon", "boot (disabled)"},
         {{"C:\\a.exe", ""}}},
        {"programs and COM handlers in file order, nothing else; no settings is enabled",
         task("<Actions><ComHandler><ClassId>{0F87369F-A4E5-4CFC-BD3E-73E6154572DD}</ClassId><Data>$(Arg0)</Data>"
              "</ComHandler><Exec><Command>b.exe</Command><Arguments>-x</Arguments></Exec><SendEmail/></Actions>"),
         true,
         {},
         {{"COM handler {0F87369F-A4E5-4CFC-BD3E-73E6154572DD}", "$(Arg0)"}, {"b.exe", "-x"}}},
        {"prefixed names",
         "<t:Task xmlns:t=\"urn:t\"><t:Settings><t:Enabled>false</t:Enabled></t:Settings></t:Task>",
         false,
         {},
         {}},
    };
    platform::linux_env::PugiXmlParser xml;
    for (const auto& c : cases) {
        std::string reason;
        const auto read = ReadTaskFile(c.bytes, xml, &reason);
        // ASSERT ends the loop at the first refused case, because the lines below dereference
        // read.
        ASSERT_TRUE(read.has_value()) << c.what << ": " << reason;
        EXPECT_EQ(read->enabled, c.enabled) << c.what;
        EXPECT_EQ(read->triggers, c.triggers) << c.what;
        EXPECT_EQ(actionsOf(*read), c.actions) << c.what;
    }
}

TEST(TaskFile, RefusesWhatIsNoReadableTask) {
    const struct {
        const char* what;
        std::string bytes;
        const char* reason;  // nullptr: the parser's own line
    } cases[] = {
        {"cut short", readFixture("Broken/Half Written"), nullptr},
        {"another document", "<Project><Target/></Project>", "not a task: its root element is Project"},
        {"a shell link", std::string("\x4C\x00\x00\x00\x01\x14\x02\x00", 8), nullptr},
    };
    platform::linux_env::PugiXmlParser xml;
    for (const auto& c : cases) {
        std::string reason;
        // Every refusal must carry a reason. Only the wrong-root case fixes its wording, since the
        // other reasons are the parser's own text.
        EXPECT_FALSE(ReadTaskFile(c.bytes, xml, &reason)) << c.what;
        EXPECT_FALSE(reason.empty()) << c.what;
        if (c.reason != nullptr) {
            EXPECT_EQ(reason, c.reason) << c.what;
        }
    }
}

}  // namespace
}  // namespace korvalen::autostart
