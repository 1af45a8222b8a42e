#pragma once

#include "platform/Desktop.h"

namespace korvalen::fakes {

// A desktop without windows.
class FakeDesktop : public platform::Desktop {
public:
    platform::HWND GetDesktopWindow() override { return 1; }
    platform::HWND GetWindow(platform::HWND, std::uint32_t) override { return 0; }
    int GetWindowTextA(platform::HWND, char* buffer, int maxCount) override {
        if (maxCount > 0) buffer[0] = '\0';
        return 0;
    }
    platform::HWND FindWindowA(const char*, const char*) override { return 0; }
    int GetClassNameA(platform::HWND, char* buffer, int maxCount) override {
        if (maxCount > 0) buffer[0] = '\0';
        return 0;
    }
    std::uint32_t GetWindowThreadProcessId(platform::HWND, std::uint32_t* processId) override {
        if (processId) *processId = 0;
        return 0;
    }
    bool BringWindowToTop(platform::HWND) override { return false; }
    std::intptr_t SendMessageA(platform::HWND, std::uint32_t, std::uintptr_t, std::intptr_t) override { return 0; }
};

}  // namespace korvalen::fakes
