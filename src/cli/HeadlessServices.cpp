/*
 * Gives the program's dialog, desktop and media services a form with no screen: messages go to
 * standard error through the console, window lookups find nothing and media commands fail, and
 * each one that fills a caller's buffer leaves it an empty or short, terminated string.
 */
#include "cli/HeadlessServices.h"

#include "text/Cp1252.h"

namespace korvalen::cli {
namespace {

// Leaves an empty C string when the buffer can hold one, and reports zero characters copied.
int emptyText(char* buffer, int maxCount) {
    if (buffer != nullptr && maxCount > 0) buffer[0] = '\0';
    return 0;
}

}  // namespace

platform::MsgBoxAnswer ConsoleDialogs::msgBox(const std::string& text, platform::MsgBoxButtons buttons) {
    std::string lines = text::cp1252ToUtf8(text);
    // A carriage return becomes a line feed, so "a\r\nb" prints as "a", an empty line, then "b".
    for (char& c : lines) {
        if (c == '\r') c = '\n';
    }
    console_.writeErr(lines + "\n");
    // Every button set other than YesNo is answered Ok.
    return buttons == platform::MsgBoxButtons::YesNo ? platform::MsgBoxAnswer::No : platform::MsgBoxAnswer::Ok;
}

int NoDesktop::GetWindowTextA(platform::HWND, char* buffer, int maxCount) { return emptyText(buffer, maxCount); }
int NoDesktop::GetClassNameA(platform::HWND, char* buffer, int maxCount) { return emptyText(buffer, maxCount); }
std::uint32_t NoDesktop::GetWindowThreadProcessId(platform::HWND, std::uint32_t* processId) {
    if (processId != nullptr) *processId = 0;
    return 0;
}

std::uint32_t NoMedia::mciSendStringA(const std::string&, char* returnString, std::uint32_t returnLength,
                                      platform::HWND) {
    if (returnString != nullptr && returnLength > 0) returnString[0] = '\0';
    return kNoDevice;
}

bool NoMedia::mciGetErrorStringA(std::uint32_t, char* buffer, std::uint32_t length) {
    static constexpr char kText[] = "There is no media device here.";
    if (buffer == nullptr || length == 0) return false;
    std::size_t k = 0;
    // Copies at most length - 1 characters and always terminates, so a length of 6 yields "There".
    for (; k + 1 < length && kText[k] != '\0'; ++k) buffer[k] = kText[k];
    buffer[k] = '\0';
    return true;
}

std::uint32_t NoMedia::GetShortPathNameA(const std::string&, char* shortPath, std::uint32_t bufferLength) {
    if (shortPath != nullptr && bufferLength > 0) shortPath[0] = '\0';
    return 0;
}

}  // namespace korvalen::cli
