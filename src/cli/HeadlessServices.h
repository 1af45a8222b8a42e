#pragma once

#include "platform/Console.h"
#include "platform/Desktop.h"
#include "platform/Dialogs.h"
#include "platform/Media.h"
#include "platform/Runtime.h"

namespace korvalen::cli {

// Message boxes as lines on standard error (a carriage return breaks the line); a question is
// answered No, the answer that changes nothing.
class ConsoleDialogs : public platform::Dialogs {
public:
    explicit ConsoleDialogs(platform::Console& console) : console_(console) {}
    platform::MsgBoxAnswer msgBox(const std::string& text, platform::MsgBoxButtons buttons) override;

private:
    platform::Console& console_;
};

// There is no user interface to yield to.
class NoEventLoop : public platform::EventLoop {
public:
    void doEvents() override {}
};

// No desktop: no window is found, nothing is sent.
class NoDesktop : public platform::Desktop {
public:
    platform::HWND GetDesktopWindow() override { return 0; }
    platform::HWND GetWindow(platform::HWND, std::uint32_t) override { return 0; }
    int GetWindowTextA(platform::HWND, char* buffer, int maxCount) override;
    platform::HWND FindWindowA(const char*, const char*) override { return 0; }
    int GetClassNameA(platform::HWND, char* buffer, int maxCount) override;
    std::uint32_t GetWindowThreadProcessId(platform::HWND, std::uint32_t* processId) override;
    bool BringWindowToTop(platform::HWND) override { return false; }
    std::intptr_t SendMessageA(platform::HWND, std::uint32_t, std::uintptr_t, std::intptr_t) override { return 0; }
};

// No media device: every command fails.
class NoMedia : public platform::Media {
public:
    // The code of a device that cannot be opened.
    static constexpr std::uint32_t kNoDevice = 263;
    std::uint32_t mciSendStringA(const std::string& command, char* returnString, std::uint32_t returnLength,
                                 platform::HWND callback) override;
    bool mciGetErrorStringA(std::uint32_t error, char* buffer, std::uint32_t length) override;
    std::uint32_t GetShortPathNameA(const std::string& longPath, char* shortPath, std::uint32_t bufferLength) override;
};

}  // namespace korvalen::cli
