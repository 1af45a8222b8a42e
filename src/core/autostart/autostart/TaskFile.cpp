/*
 * Turns a scheduled task's XML definition into a ScheduledTask. The injected parser builds an
 * element tree, and ReadTaskFile walks the Task root's Settings, Triggers and Actions children
 * using small lookup helpers. child returns the first child with a given name, so later duplicates
 * are ignored; childText and flag trim the element text before reading it. Each trigger becomes a
 * short kind word, with " (disabled)" appended when its own Enabled is false. Only Exec and
 * ComHandler actions are kept, and both lists stay in file order.
 */
#include "autostart/TaskFile.h"

#include <array>
#include <utility>

namespace korvalen::autostart {
namespace {

using platform::XmlElement;

// The comparison is exact and case-sensitive, and the first match wins; with no match the result
// is nullptr.
const XmlElement* child(const XmlElement& parent, std::string_view name) {
    for (const XmlElement& c : parent.children) {
        if (c.name == name) return &c;
    }
    return nullptr;
}

// The schema's values are whitespace-collapsed; what a hand-edited file puts around them is no part.
std::string trimmed(std::string_view s) {
    constexpr std::string_view kBlanks = " \t\r\n";
    const auto first = s.find_first_not_of(kBlanks);
    // Empty or all-blank text gives an empty string, which also keeps the substr below from using
    // npos.
    if (first == std::string_view::npos) return {};
    // For example, "  cmd.exe\r\n" gives first = 2 and last non-blank = 8, so the length is 8 - 2
    // + 1 = 7 and the result is "cmd.exe".
    return std::string(s.substr(first, s.find_last_not_of(kBlanks) - first + 1));
}

std::string childText(const XmlElement& parent, std::string_view name) {
    const XmlElement* c = child(parent, name);
    return c != nullptr ? trimmed(c->text) : std::string();
}

// An xs:boolean child, `absent` when the element is not there.
bool flag(const XmlElement& parent, std::string_view name, bool absent) {
    const XmlElement* c = child(parent, name);
    if (c == nullptr) return absent;
    const std::string value = trimmed(c->text);
    // Only exactly "false" or "0" reads as false, so an empty element, "FALSE" or "no" all count
    // as true.
    return value != "false" && value != "0";
}

std::string calendarKind(const XmlElement& trigger) {
    constexpr std::array<std::pair<std::string_view, std::string_view>, 4> kSchedules = {{
        {"ScheduleByDay", "daily"},
        {"ScheduleByWeek", "weekly"},
        {"ScheduleByMonth", "monthly"},
        {"ScheduleByMonthDayOfWeek", "monthly"},
    }};
    // The table is searched in order and the first schedule element present decides; both month
    // schedules give "monthly", and a CalendarTrigger with none of them gives "calendar".
    for (const auto& [element, kind] : kSchedules) {
        if (child(trigger, element) != nullptr) return std::string(kind);
    }
    return "calendar";
}

std::string triggerKind(const XmlElement& trigger) {
    constexpr std::array<std::pair<std::string_view, std::string_view>, 7> kKinds = {{
        {"BootTrigger", "boot"},
        {"LogonTrigger", "logon"},
        {"TimeTrigger", "time"},
        {"IdleTrigger", "idle"},
        {"RegistrationTrigger", "registration"},
        {"EventTrigger", "event"},
        {"SessionStateChangeTrigger", "session state change"},
    }};
    // Calendar triggers are checked before the table because their kind depends on their schedule
    // child rather than on their own name.
    if (trigger.name == "CalendarTrigger") return calendarKind(trigger);
    for (const auto& [element, kind] : kKinds) {
        if (trigger.name == element) return std::string(kind);
    }
    // An element name not in the table is passed through as written, so an unlisted trigger type
    // still shows up.
    return trigger.name;
}

}  // namespace

std::optional<ScheduledTask> ReadTaskFile(std::string_view bytes, platform::XmlParser& xml, std::string* reason) {
    std::string error;
    const auto root = xml.parse(bytes, &error);
    if (!root) {
        // reason is optional; the parser's message is passed through unchanged.
        if (reason != nullptr) *reason = error;
        return std::nullopt;
    }
    if (root->name != "Task") {
        if (reason != nullptr) *reason = "not a task: its root element is " + root->name;
        return std::nullopt;
    }
    ScheduledTask task;
    // With no Settings element, enabled keeps its default of true; with Settings but no Enabled
    // child, flag also gives true.
    if (const XmlElement* settings = child(*root, "Settings")) task.enabled = flag(*settings, "Enabled", true);
    if (const XmlElement* triggers = child(*root, "Triggers")) {
        for (const XmlElement& trigger : triggers->children) {
            std::string kind = triggerKind(trigger);
            // Each trigger's own Enabled is read separately from the task's Settings/Enabled, so a
            // task can be enabled while one of its triggers is not.
            if (!flag(trigger, "Enabled", true)) kind += " (disabled)";
            task.triggers.push_back(std::move(kind));
        }
    }
    if (const XmlElement* actions = child(*root, "Actions")) {
        for (const XmlElement& action : actions->children) {
            if (action.name == "Exec") {
                // The command and arguments are trimmed and comClass is left empty; action
                // elements with other names are skipped.
                task.actions.push_back({childText(action, "Command"), childText(action, "Arguments"), {}});
            } else if (action.name == "ComHandler") {
                // The class's server is a DLL the task starts as surely as a program.
                task.actions.push_back({{}, childText(action, "Data"), childText(action, "ClassId")});
            }
        }
    }
    return task;
}

}  // namespace korvalen::autostart
