#pragma once

namespace korvalen::cli {

// The exit statuses of the command-line modes, as scripts rely on them.
constexpr int kUnchanged = 0;    // every file passed, or was saved by a family's first check
constexpr int kChanged = 1;      // a file failed, is missing, unreadable or new
constexpr int kUsage = 2;        // a mistake on the command line
constexpr int kCouldNotRun = 3;  // wrong password, data files refused, a key that would not open, ...

}  // namespace korvalen::cli
