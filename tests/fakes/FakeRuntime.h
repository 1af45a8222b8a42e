#pragma once

#include <functional>
#include <map>
#include <string>

#include "platform/Runtime.h"

namespace korvalen::fakes {

class FakeRuntime : public platform::Runtime {
public:
    std::string appPath = "C:\\Korvalen";
    double now = 36000.0;  // 10:00:00
    std::map<std::string, std::string> settings;
    // Paths the user knows by another name (a host path); others are shown as they are.
    std::map<std::string, std::string> userPaths;

    std::string dataFolder;  // empty: the data files live in appPath

    std::string applicationPath() override { return appPath; }
    std::string dataPath() override { return dataFolder.empty() ? appPath : dataFolder; }
    double timer() override { return now; }
    std::string setting(const std::string& name) override {
        auto it = settings.find(name);
        return it == settings.end() ? std::string() : it->second;
    }
    std::string pathForUser(const std::string& windowsPath) override {
        auto it = userPaths.find(windowsPath);
        return it == userPaths.end() ? windowsPath : it->second;
    }
};

// Counts yields and can run a handler at a chosen one, to test what happens in the middle of
// long work.
class FakeEventLoop : public platform::EventLoop {
public:
    int yields = 0;
    std::function<void(int yieldNumber)> onYield;

    void doEvents() override {
        ++yields;
        if (onYield) onYield(yields);
    }
};

}  // namespace korvalen::fakes
