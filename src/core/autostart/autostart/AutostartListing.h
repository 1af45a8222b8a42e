#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "app/Program.h"
#include "autostart/AutostartEntry.h"
#include "autostart/ShellLink.h"
#include "autostart/TaskFile.h"

namespace korvalen::autostart {

// The readers of the files the Startup folders and the task folder hold.
struct FileReaders {
    std::function<std::optional<ShellLinkTarget>(std::string_view bytes, std::string* reason)> link;
    std::function<std::optional<ScheduledTask>(std::string_view bytes, std::string* reason)> task;
};

// ListFullAutostart with the readers given.
AutostartReport ListAutostartWith(Program& program, const FileReaders& readers);

}  // namespace korvalen::autostart
