#include "platform/linux/LinuxConsole.h"

#include <cerrno>
#include <termios.h>
#include <unistd.h>

namespace korvalen::platform::linux_env {
namespace {

// A password line is short; reading stops here so that a stream without line ends costs nothing.
constexpr std::size_t kLongestLine = 4096;

bool writeAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

// Reads byte by byte, so that nothing after the line is taken from the stream.
std::optional<std::string> readLineFrom(int fd) {
    std::string line;
    bool any = false;
    char c = 0;
    while (line.size() < kLongestLine) {
        const ssize_t n = ::read(fd, &c, 1);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        any = true;
        if (c == '\n') break;
        line += c;
    }
    if (!any) return std::nullopt;
    while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.pop_back();
    return line;
}

}  // namespace

bool LinuxConsole::writeOut(std::string_view bytes) { return writeAll(STDOUT_FILENO, bytes); }
bool LinuxConsole::writeErr(std::string_view bytes) { return writeAll(STDERR_FILENO, bytes); }
bool LinuxConsole::inputIsTerminal() { return ::isatty(STDIN_FILENO) == 1; }
bool LinuxConsole::errorIsTerminal() { return ::isatty(STDERR_FILENO) == 1; }

std::optional<std::string> LinuxConsole::readHiddenLine(std::string_view prompt) {
    writeErr(prompt);
    termios saved{};
    const bool canHide = ::tcgetattr(STDIN_FILENO, &saved) == 0;
    if (canHide) {
        termios hidden = saved;
        hidden.c_lflag &= ~static_cast<tcflag_t>(ECHO);
        hidden.c_lflag |= ECHONL;
        ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &hidden);
    }
    auto line = readLineFrom(STDIN_FILENO);
    if (canHide) {
        ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved);
    } else {
        writeErr("\n");
    }
    return line;
}

std::optional<std::string> LinuxConsole::readLine() { return readLineFrom(STDIN_FILENO); }

}  // namespace korvalen::platform::linux_env
