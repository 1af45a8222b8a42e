#pragma once

#include <deque>
#include <string>

#include "platform/Console.h"

namespace korvalen::fakes {

// Standard streams in memory: what was written, and the lines standard input or the terminal give.
class FakeConsole : public platform::Console {
public:
    std::string out;
    std::string err;
    bool terminalInput = false;
    bool terminalError = false;
    bool outputFails = false;
    std::deque<std::string> lines;  // standard input's lines, or what is typed on the terminal
    std::string prompts;            // what readHiddenLine asked with
    int hiddenReads = 0;

    bool writeOut(std::string_view bytes) override {
        if (outputFails) return false;
        out += bytes;
        return true;
    }
    bool writeErr(std::string_view bytes) override {
        err += bytes;
        return true;
    }
    bool inputIsTerminal() override { return terminalInput; }
    bool errorIsTerminal() override { return terminalError; }
    std::optional<std::string> readHiddenLine(std::string_view prompt) override {
        prompts += prompt;
        ++hiddenReads;
        return next();
    }
    std::optional<std::string> readLine() override { return next(); }

private:
    std::optional<std::string> next() {
        if (lines.empty()) return std::nullopt;
        auto line = lines.front();
        lines.pop_front();
        return line;
    }
};

}  // namespace korvalen::fakes
