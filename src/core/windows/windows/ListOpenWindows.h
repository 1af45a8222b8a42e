#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "platform/Desktop.h"

namespace korvalen {
struct Program;
}

namespace korvalen::FuncMod {

// Receives each listed title (Windows-1252), in the order of the walk.
using WindowListSink = std::function<void(const std::string& title)>;

// Walks the desktop's top-level windows from the top and hands every titled window's title to
// `addItem`, each distinct title once (exact comparison). Titles are read through a 255-character
// buffer. Returns how many titles were added.
std::int32_t ListOpenWindows(platform::Desktop& desktop, const WindowListSink& addItem);
std::int32_t ListOpenWindows(Program& program, const WindowListSink& addItem);

}  // namespace korvalen::FuncMod
