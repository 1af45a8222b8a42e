/*
 * Exercises three start-up checks on made-up environments and argument lists:
 * missingDisplayMessage, which gives a message when nothing could show a window; needsX11Platform,
 * which says whether the toolkit should be pointed at the X server; and unreachableDisplayMessage,
 * which names an X display that does not answer. Each test is a table of Case rows. callWith turns
 * a row into argc, argv and an environment lookup, so no check reads the real process environment.
 * The meaning of a row's refused flag changes from test to test, as each table's comment says.
 */
#include "platform/linux/DisplayCheck.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace korvalen::platform::linux_env {
namespace {

// One table row: a name for SCOPED_TRACE, the variables a check may look up, the command-line
// words and the expected outcome.
struct Case {
    const char* what;
    // Looked up by name. A name missing from the map reads as null, while a name mapped to "" is
    // present but empty; the "both empty" rows rely on that difference.
    std::map<std::string, std::string> environment;
    std::vector<const char*> arguments;  // after the program's name
    bool refused;
};

// Calls a check with the case's arguments and environment.
template <typename Check>
auto callWith(const Case& c, Check check) {
    // The program name comes first, then the row's words, then a null end. For {"-platform",
    // "offscreen"} argv is {"korvalen", "-platform", "offscreen", nullptr} and argc is 3.
    std::vector<const char*> argv = {"korvalen"};
    argv.insert(argv.end(), c.arguments.begin(), c.arguments.end());
    argv.push_back(nullptr);
    // Captures the row by reference, so the returned pointers point into the row's own strings and
    // stay valid for as long as the check runs.
    const EnvironmentLookup lookup = [&c](const char* name) -> const char* {
        const auto it = c.environment.find(name);
        return it == c.environment.end() ? nullptr : it->second.c_str();
    };
    // The result type follows the check: an optional message for the two message checks and a bool
    // for needsX11Platform.
    return check(static_cast<int>(argv.size()) - 1, argv.data(), lookup);
}

TEST(DisplayCheck, RefusesOnlyWhenNothingCouldShowAWindow) {
    const std::vector<Case> cases = {
        {"nothing set", {}, {}, true},
        {"X display", {{"DISPLAY", ":0"}}, {}, false},
        {"Wayland only", {{"WAYLAND_DISPLAY", "wayland-0"}}, {}, true},
        {"Wayland with an X server", {{"WAYLAND_DISPLAY", "wayland-0"}, {"DISPLAY", ":0"}}, {}, false},
        {"Wayland only, drawing offscreen", {{"WAYLAND_DISPLAY", "w"}, {"QT_QPA_PLATFORM", "offscreen"}}, {}, false},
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
        const auto message = callWith(c, missingDisplayMessage);
        EXPECT_EQ(message.has_value(), c.refused);
        // Counts as a Wayland session only when WAYLAND_DISPLAY is present and not empty, so the
        // "both empty" row expects the general message.
        const bool wayland = c.environment.contains("WAYLAND_DISPLAY") && !c.environment.at("WAYLAND_DISPLAY").empty();
        if (message) {
            // One message for each: the Wayland user is told what is missing there.
            EXPECT_EQ(message->find("Wayland session has no X server") != std::string::npos, wayland);
            EXPECT_EQ(message->find("no display to show") != std::string::npos, !wayland);
            // Says what is missing and how to go on.
            EXPECT_NE(message->find("DISPLAY"), std::string::npos);
            EXPECT_NE(message->find("desktop session"), std::string::npos);
        }
    }
}

TEST(DisplayCheck, AWaylandSessionWithAnXServerRunsOnX11) {
    const std::vector<Case> cases = {
        // `refused` here: whether the toolkit is pointed at the X server.
        {"both", {{"WAYLAND_DISPLAY", "wayland-0"}, {"DISPLAY", ":0"}}, {}, true},
        {"both, Wayland asked for",
         {{"WAYLAND_DISPLAY", "w"}, {"DISPLAY", ":0"}, {"QT_QPA_PLATFORM", "wayland"}},
         {},
         true},
        {"both, a list", {{"WAYLAND_DISPLAY", "w"}, {"DISPLAY", ":0"}, {"QT_QPA_PLATFORM", "wayland;xcb"}}, {}, true},
        {"both, xcb already", {{"WAYLAND_DISPLAY", "w"}, {"DISPLAY", ":0"}, {"QT_QPA_PLATFORM", "xcb"}}, {}, false},
        {"both, offscreen", {{"WAYLAND_DISPLAY", "w"}, {"DISPLAY", ":0"}, {"QT_QPA_PLATFORM", "offscreen"}}, {}, false},
        {"both, the user's argument", {{"WAYLAND_DISPLAY", "w"}, {"DISPLAY", ":0"}}, {"-platform", "wayland"}, false},
        {"X only", {{"DISPLAY", ":0"}, {"QT_QPA_PLATFORM", "wayland"}}, {}, false},
        {"Wayland only", {{"WAYLAND_DISPLAY", "w"}}, {}, false},
        {"empty X display", {{"WAYLAND_DISPLAY", "w"}, {"DISPLAY", ""}}, {}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The rows show that only a session with both displays non-empty is pointed at X, and only
        // when nothing already names xcb or offscreen and the user gave no -platform argument. A
        // list such as "wayland;xcb" still counts.
        EXPECT_EQ(callWith(c, needsX11Platform), c.refused);
    }
}

TEST(DisplayCheck, AnXDisplayThatDoesNotAnswerIsNamedBeforeTheToolkitStarts) {
    const std::vector<Case> cases = {
        // `refused` here: whether the display is asked and does not answer.
        {"X display", {{"DISPLAY", ":77"}}, {}, true},
        {"X display under Wayland", {{"WAYLAND_DISPLAY", "w"}, {"DISPLAY", ":77"}}, {}, true},
        {"X display, xcb asked for", {{"DISPLAY", ":77"}, {"QT_QPA_PLATFORM", "xcb"}}, {}, true},
        {"drawing offscreen", {{"DISPLAY", ":77"}, {"QT_QPA_PLATFORM", "offscreen"}}, {}, false},
        {"drawing offscreen by argument", {{"DISPLAY", ":77"}}, {"-platform", "offscreen"}, false},
        {"no X display: another message says so", {}, {}, false},
        {"empty X display", {{"DISPLAY", ""}}, {}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Gathers every name the probe is asked about, to show that it is asked once and with
        // DISPLAY's value.
        std::vector<std::string> asked;
        // Wraps unreachableDisplayMessage so it fits callWith's three-argument shape, passing a
        // probe that never answers.
        const auto message = callWith(c, [&asked](int argc, const char* const* argv, const EnvironmentLookup& lookup) {
            return unreachableDisplayMessage(argc, argv, lookup, [&asked](const char* name) {
                asked.emplace_back(name);
                return false;
            });
        });
        EXPECT_EQ(message.has_value(), c.refused);
        if (message) {
            EXPECT_EQ(asked, std::vector<std::string>{":77"});
            // rfind at position 0 succeeds only when the message starts with this text.
            EXPECT_EQ(message->rfind("korvalen: cannot start: the X display \":77\" (DISPLAY) does not answer.", 0), 0u)
                << *message;
        }
        // A display that answers is never refused.
        EXPECT_FALSE(callWith(c, [](int argc, const char* const* argv, const EnvironmentLookup& lookup) {
            // Every row again, with a probe that always answers: no message may come back,
            // whatever the environment or arguments.
            return unreachableDisplayMessage(argc, argv, lookup, [](const char*) { return true; });
        }));
    }
    // The real probe: a display number no server listens on.
    EXPECT_FALSE(xDisplayAnswers(":32765"));
}

}  // namespace
}  // namespace korvalen::platform::linux_env
