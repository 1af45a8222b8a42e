/*
 * Reads and writes the process's standard handles as raw bytes. Writes loop until every byte is
 * out, reads take one byte per ReadFile, and a handle counts as a terminal only when
 * GetConsoleMode succeeds on it.
 */
#include "platform/win32/Win32Console.h"

#include <algorithm>

#include "platform/win32/Win32Api.h"

namespace korvalen::platform::win32 {
namespace {

bool writeAll(DWORD which, std::string_view bytes) {
    const HANDLE handle = ::GetStdHandle(which);
    if (handle == nullptr || handle == INVALID_HANDLE_VALUE) return false;
    while (!bytes.empty()) {
        DWORD written = 0;
        // At most 1 MiB (1048576 bytes) per call; a partial write leaves the rest for the next
        // pass, and zero bytes written stops the loop as a failure.
        const auto want = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1u << 20));
        if (::WriteFile(handle, bytes.data(), want, &written, nullptr) == 0 || written == 0) return false;
        bytes.remove_prefix(written);
    }
    return true;
}

bool isConsole(DWORD which) {
    DWORD mode = 0;
    return ::GetConsoleMode(::GetStdHandle(which), &mode) != 0;
}

std::optional<std::string> readLineFrom(HANDLE handle) {
    return ReadLineByBytes([handle](char& c) {
        DWORD got = 0;
        return ::ReadFile(handle, &c, 1, &got, nullptr) != 0 && got == 1;
    });
}

}  // namespace

Win32Console::Win32Console() { ::SetConsoleOutputCP(CP_UTF8); }

bool Win32Console::writeOut(std::string_view bytes) { return writeAll(STD_OUTPUT_HANDLE, bytes); }
bool Win32Console::writeErr(std::string_view bytes) { return writeAll(STD_ERROR_HANDLE, bytes); }
bool Win32Console::inputIsTerminal() { return isConsole(STD_INPUT_HANDLE); }
bool Win32Console::errorIsTerminal() { return isConsole(STD_ERROR_HANDLE); }

std::optional<std::string> Win32Console::readHiddenLine(std::string_view prompt) {
    writeErr(prompt);
    const HANDLE input = ::GetStdHandle(STD_INPUT_HANDLE);
    DWORD saved = 0;
    const bool canHide = ::GetConsoleMode(input, &saved) != 0;
    // Echo is off while line input stays on; when input is a pipe or file, GetConsoleMode fails
    // and the line is read with no mode change.
    if (canHide) ::SetConsoleMode(input, (saved & ~static_cast<DWORD>(ENABLE_ECHO_INPUT)) | ENABLE_LINE_INPUT);
    auto line = readLineFrom(input);
    if (canHide) ::SetConsoleMode(input, saved);
    // The typed Enter was not echoed, so the line break is written here.
    writeErr("\r\n");
    return line;
}

std::optional<std::string> Win32Console::readLine() { return readLineFrom(::GetStdHandle(STD_INPUT_HANDLE)); }

}  // namespace korvalen::platform::win32
