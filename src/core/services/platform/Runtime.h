#pragma once

#include <string>

namespace korvalen::platform {

class Runtime {
public:
    virtual ~Runtime() = default;
    // The folder of the running executable as a Windows path; it may or may not end in "\".
    virtual std::string applicationPath() = 0;
    // The folder that holds the program's data files as a Windows path. A copy that keeps its data
    // elsewhere than beside itself (one installed for every user) says where; the rest use their own folder.
    virtual std::string dataPath() { return applicationPath(); }
    // Seconds since midnight, with fractions.
    virtual double timer() = 0;
    // A setting of the environment as Windows-1252 text, empty when unset.
    virtual std::string setting(const std::string& name) = 0;
    // A path as this platform's user knows it, for messages; the Windows path where that is what
    // the user sees.
    virtual std::string pathForUser(const std::string& windowsPath) { return windowsPath; }
};

// Lets long work hand control back to the user interface.
class EventLoop {
public:
    virtual ~EventLoop() = default;
    virtual void doEvents() = 0;
};

}  // namespace korvalen::platform
