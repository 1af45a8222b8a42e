#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace korvalen::platform {

// The standard streams of a run without windows, and the terminal behind them if there is one.
class Console {
public:
    virtual ~Console() = default;
    // Write the bytes whole; false when they could not be written.
    virtual bool writeOut(std::string_view bytes) = 0;
    virtual bool writeErr(std::string_view bytes) = 0;
    virtual bool inputIsTerminal() = 0;
    virtual bool errorIsTerminal() = 0;
    // One line typed on the terminal, not shown as it is typed, after the prompt on standard
    // error; nullopt when nothing could be read.
    virtual std::optional<std::string> readHiddenLine(std::string_view prompt) = 0;
    // The first line of standard input, without its line end; nullopt when there is none.
    virtual std::optional<std::string> readLine() = 0;
};

// One line of a stream read a byte at a time, so that nothing after it is taken from the stream,
// without its line end; reading stops at 4096 bytes, so a stream without line ends costs nothing.
// `readByte` gives false at the end of the stream or on an error; nullopt when nothing was read.
template <class ReadByte>
std::optional<std::string> ReadLineByBytes(ReadByte readByte) {
    constexpr std::size_t kLongestLine = 4096;
    std::string line;
    bool any = false;
    char c = 0;
    while (line.size() < kLongestLine && readByte(c)) {
        any = true;
        if (c == '\n') break;
        line += c;
    }
    if (!any) return std::nullopt;
    while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.pop_back();
    return line;
}

}  // namespace korvalen::platform
