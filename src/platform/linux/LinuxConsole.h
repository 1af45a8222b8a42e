#pragma once

#include "platform/Console.h"

namespace korvalen::platform::linux_env {

// The process's standard streams; the hidden line is read from standard input with the terminal's
// echo turned off while it is typed.
class LinuxConsole : public Console {
public:
    bool writeOut(std::string_view bytes) override;
    bool writeErr(std::string_view bytes) override;
    bool inputIsTerminal() override;
    bool errorIsTerminal() override;
    std::optional<std::string> readHiddenLine(std::string_view prompt) override;
    std::optional<std::string> readLine() override;
};

}  // namespace korvalen::platform::linux_env
