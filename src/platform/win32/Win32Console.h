#pragma once

#include "platform/Console.h"

namespace korvalen::platform::win32 {

// The process's standard handles. A console shows UTF-8 (the output code page is set so); the
// hidden line is read from the console with its echo turned off while it is typed.
class Win32Console : public Console {
public:
    Win32Console();
    bool writeOut(std::string_view bytes) override;
    bool writeErr(std::string_view bytes) override;
    bool inputIsTerminal() override;
    bool errorIsTerminal() override;
    std::optional<std::string> readHiddenLine(std::string_view prompt) override;
    std::optional<std::string> readLine() override;
};

}  // namespace korvalen::platform::win32
