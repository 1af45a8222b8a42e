#pragma once

#include <string>

#include "autostart/AutostartEntry.h"
#include "autostart/WindowsFolders.h"
#include "platform/FileSystem.h"

namespace korvalen::autostart {

// How a command is written where it is stored.
enum class CommandKind {
    CommandLine,   // a command line: a program and its arguments
    ServiceImage,  // a service's ImagePath: "\SystemRoot\...", "System32\drivers\x.sys", "\??\C:\..."
    FilePath,      // a path alone (a DLL, a link's target): spaces belong to it
};

struct ResolvedImage {
    std::string image;  // empty when no file can be told from the command
    FileState file = FileState::Unknown;
};

// The file a command starts on the Windows of `folders`, and whether it is there: variables
// expanded, quotes and arguments taken off, the way Windows itself finds the program. Never throws.
ResolvedImage ResolveImage(const std::string& command, CommandKind kind, const WindowsFolders& folders,
                           platform::FileSystem& files);

// Whether a file is at the Windows path: Unknown when the file system cannot tell. Never throws.
FileState FileAt(platform::FileSystem& files, const std::string& path);

}  // namespace korvalen::autostart
