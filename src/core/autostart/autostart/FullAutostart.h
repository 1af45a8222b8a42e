#pragma once

#include "app/Program.h"
#include "autostart/AutostartEntry.h"
#include "platform/XmlParser.h"

namespace korvalen::autostart {

// Every location Windows starts programs from beyond the watcher's seven keys: Run keys of both
// registry views, Winlogon, AppInit DLLs, debugger hooks, Active Setup, services and drivers, the
// Startup folders and scheduled tasks, read through the program's registry and file services. A
// damaged hive, link or task file never ends the report: what can be read is listed, the rest is
// named with the reason.
AutostartReport ListFullAutostart(Program& program, platform::XmlParser& xml);

}  // namespace korvalen::autostart
