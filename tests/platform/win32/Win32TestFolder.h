#pragma once

#include <string>

#include "platform/win32/Win32Api.h"

namespace korvalen::platform::win32::testing {

// A fresh folder under the prefix's temporary folder, removed with what it holds.
class TestFolder {
public:
    TestFolder();
    TestFolder(const TestFolder&) = delete;
    TestFolder& operator=(const TestFolder&) = delete;
    ~TestFolder();

    const std::string& path() const { return path_; }
    std::string operator/(const std::string& name) const { return path_ + "\\" + name; }
    // Writes a file with the native calls, not the code under test.
    void write(const std::string& name, const std::string& content) const;
    std::string read(const std::string& name) const;

private:
    std::string path_;
};

}  // namespace korvalen::platform::win32::testing
