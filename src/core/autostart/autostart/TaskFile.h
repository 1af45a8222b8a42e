#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/XmlParser.h"

namespace korvalen::autostart {

struct TaskAction {
    std::string command;    // as stored, variables unexpanded; empty for a COM handler
    std::string arguments;  // empty when none; a COM handler's Data
    std::string comClass;   // a COM handler's class id ("{...}"); empty for a program
};

// What a scheduled task's definition file says about what it starts and when.
struct ScheduledTask {
    bool enabled = true;                // Settings/Enabled, true when absent
    std::vector<std::string> triggers;  // "boot", "logon", "time", "daily", "weekly", "monthly", "idle",
                                        // "registration", "event", "session state change", ... in file order
    std::vector<TaskAction> actions;    // the Exec and COM handler actions, in file order
};

// Reads a task file (XML, usually UTF-16 with a byte order mark). A file that is not a readable
// task gives nullopt and one line in `reason`.
std::optional<ScheduledTask> ReadTaskFile(std::string_view bytes, platform::XmlParser& xml, std::string* reason);

}  // namespace korvalen::autostart
