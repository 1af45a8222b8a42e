/*
 * Carries the console's bytes over the standard descriptors, retrying calls a signal interrupts.
 * For a hidden line, HiddenInput saves the terminal's settings in a global, hooks the ending
 * signals and turns echo off; its destructor restores both, and an ending signal meanwhile
 * restores the settings before ending the process.
 */
#include "platform/linux/LinuxConsole.h"

#include <cerrno>
#include <csignal>
#include <termios.h>
#include <unistd.h>

#include <array>

namespace korvalen::platform::linux_env {
namespace {

// Loops because write may take fewer bytes than given; a zero or failing write other than EINTR
// returns false with the rest unwritten.
bool writeAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

std::optional<std::string> readLineFrom(int fd) {
    return ReadLineByBytes([fd](char& c) {
        for (;;) {
            // A single byte per call; EINTR is retried, and end of input or an error gives false.
            const ssize_t n = ::read(fd, &c, 1);
            if (n < 0 && errno == EINTR) continue;
            return n == 1;
        }
    });
}

// The terminal's settings before its echo was turned off, for a signal that ends the program while
// a password is typed: the user's terminal must not be left without echo.
termios shownTerminal{};
constexpr std::array kEndingSignals = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

void showAgainAndEnd(int signal) {
    ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &shownTerminal);
    ::signal(signal, SIG_DFL);
    ::raise(signal);
}

// Turns the echo off for its lifetime, and back on should a signal end the program meanwhile.
class HiddenInput {
public:
    explicit HiddenInput(const termios& shown) {
        shownTerminal = shown;
        struct sigaction restore {};
        restore.sa_handler = showAgainAndEnd;
        sigemptyset(&restore.sa_mask);
        for (std::size_t i = 0; i < kEndingSignals.size(); ++i) ::sigaction(kEndingSignals[i], &restore, &before_[i]);
        termios hidden = shown;
        hidden.c_lflag &= ~static_cast<tcflag_t>(ECHO);
        // ECHONL still echoes the newline, so what follows the hidden line starts on a line of its
        // own.
        hidden.c_lflag |= ECHONL;
        ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &hidden);
    }
    HiddenInput(const HiddenInput&) = delete;
    HiddenInput& operator=(const HiddenInput&) = delete;
    ~HiddenInput() {
        ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &shownTerminal);
        for (std::size_t i = 0; i < kEndingSignals.size(); ++i) ::sigaction(kEndingSignals[i], &before_[i], nullptr);
    }

private:
    std::array<struct sigaction, kEndingSignals.size()> before_{};
};

}  // namespace

bool LinuxConsole::writeOut(std::string_view bytes) { return writeAll(STDOUT_FILENO, bytes); }
bool LinuxConsole::writeErr(std::string_view bytes) { return writeAll(STDERR_FILENO, bytes); }
bool LinuxConsole::inputIsTerminal() { return ::isatty(STDIN_FILENO) == 1; }
bool LinuxConsole::errorIsTerminal() { return ::isatty(STDERR_FILENO) == 1; }

std::optional<std::string> LinuxConsole::readHiddenLine(std::string_view prompt) {
    writeErr(prompt);
    termios shown{};
    // Without a terminal there is no echo to turn off; the newline written after the read takes
    // the place of the one ECHONL would echo.
    if (::tcgetattr(STDIN_FILENO, &shown) != 0) {
        auto line = readLineFrom(STDIN_FILENO);
        writeErr("\n");
        return line;
    }
    const HiddenInput hidden(shown);
    auto line = readLineFrom(STDIN_FILENO);
    return line;
}

std::optional<std::string> LinuxConsole::readLine() { return readLineFrom(STDIN_FILENO); }

}  // namespace korvalen::platform::linux_env
