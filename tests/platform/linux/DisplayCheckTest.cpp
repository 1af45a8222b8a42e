#include "platform/linux/DisplayCheck.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace korvalen::platform::linux_env {
namespace {

struct Case {
    const char* what;
    std::map<std::string, std::string> environment;
    std::vector<const char*> arguments;  // after the program's name
    bool refused;
};

TEST(DisplayCheck, RefusesOnlyWhenNothingCouldShowAWindow) {
    const std::vector<Case> cases = {
        {"nothing set", {}, {}, true},
        {"X display", {{"DISPLAY", ":0"}}, {}, false},
        {"Wayland only", {{"WAYLAND_DISPLAY", "wayland-0"}}, {}, false},
        {"both empty", {{"DISPLAY", ""}, {"WAYLAND_DISPLAY", ""}}, {}, true},
        {"offscreen", {{"QT_QPA_PLATFORM", "offscreen"}}, {}, false},
        {"offscreen with options", {{"QT_QPA_PLATFORM", "offscreen:fontengine=freetype"}}, {}, false},
        {"fallback list", {{"QT_QPA_PLATFORM", "wayland;offscreen"}}, {}, false},
        {"framebuffer", {{"QT_QPA_PLATFORM", "linuxfb"}}, {}, false},
        {"xcb asked for", {{"QT_QPA_PLATFORM", "xcb"}}, {}, true},
        {"a name that only starts alike", {{"QT_QPA_PLATFORM", "offscreenish"}}, {}, true},
        {"argument", {}, {"-platform", "offscreen"}, false},
        {"double-dash argument", {}, {"--platform", "minimal"}, false},
        {"argument wins over the environment", {{"QT_QPA_PLATFORM", "offscreen"}}, {"-platform", "xcb"}, true},
        {"argument without a name", {}, {"-platform"}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<const char*> argv = {"korvalen"};
        argv.insert(argv.end(), c.arguments.begin(), c.arguments.end());
        argv.push_back(nullptr);
        const auto lookup = [&c](const char* name) -> const char* {
            const auto it = c.environment.find(name);
            return it == c.environment.end() ? nullptr : it->second.c_str();
        };
        const auto message = missingDisplayMessage(static_cast<int>(argv.size()) - 1, argv.data(), lookup);
        EXPECT_EQ(message.has_value(), c.refused);
        if (message) {
            // Says what is missing and how to go on.
            EXPECT_NE(message->find("DISPLAY"), std::string::npos);
            EXPECT_NE(message->find("desktop session"), std::string::npos);
        }
    }
}

}  // namespace
}  // namespace korvalen::platform::linux_env
