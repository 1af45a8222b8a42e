/*
 * Decides, before the toolkit starts, whether there is a display to show windows on, and picks the
 * X11 platform under Wayland. A platform given by -platform or QT_QPA_PLATFORM that draws without
 * a display skips every check. missingDisplayMessage looks only at the variables, while
 * unreachableDisplayMessage asks a probe such as xDisplayAnswers whether DISPLAY answers.
 */
#include "platform/linux/DisplayCheck.h"

#include <X11/Xlib.h>

#include <cstdlib>

#include <array>
#include <string_view>

namespace korvalen::platform::linux_env {
namespace {

// Toolkit platforms that draw into memory, a framebuffer or a remote viewer, never onto a desktop.
constexpr std::array<std::string_view, 7> kPlatformsWithoutDisplay = {"offscreen", "minimal", "minimalegl",  "linuxfb",
                                                                      "eglfs",     "vnc",     "vkkhrdisplay"};

bool set(const char* value) { return value != nullptr && value[0] != '\0'; }

// The platform list is "name[:options][;name...]"; the first one that loads is used, so one that
// needs no display is enough.
bool namesPlatformWithoutDisplay(std::string_view list) {
    // Example: "wayland;offscreen:size=640x480" checks "wayland", then "offscreen", and returns
    // true; an empty list, or a trailing ';', ends the loop with false.
    while (!list.empty()) {
        const auto end = list.find(';');
        std::string_view entry = list.substr(0, end);
        entry = entry.substr(0, entry.find(':'));
        for (std::string_view name : kPlatformsWithoutDisplay) {
            if (entry == name) return true;
        }
        if (end == std::string_view::npos) break;
        list.remove_prefix(end + 1);
    }
    return false;
}

// "-platform NAME" (or "--platform NAME") on the command line wins over the environment.
const char* platformArgument(int argc, const char* const* argv) {
    // The test k + 1 < argc requires a value after the flag; the first such flag wins, and
    // "-platform=NAME" is not recognised.
    for (int k = 1; k + 1 < argc; ++k) {
        const std::string_view arg = argv[k];
        if (arg == "-platform" || arg == "--platform") return argv[k + 1];
    }
    return nullptr;
}

const char* requestedPlatform(int argc, const char* const* argv, const EnvironmentLookup& lookup) {
    const char* platform = platformArgument(argc, argv);
    return platform != nullptr ? platform : lookup("QT_QPA_PLATFORM");
}

bool drawsWithoutDisplay(const char* platform) { return set(platform) && namesPlatformWithoutDisplay(platform); }

}  // namespace

std::optional<std::string> missingDisplayMessage(int argc, const char* const* argv, const EnvironmentLookup& lookup) {
    // A set DISPLAY is enough here, whether it can be reached or not; reachability is
    // unreachableDisplayMessage's question.
    if (set(lookup("DISPLAY")) || drawsWithoutDisplay(requestedPlatform(argc, argv, lookup))) return std::nullopt;
    if (set(lookup("WAYLAND_DISPLAY"))) {
        return std::string(
            "korvalen: cannot start: this Wayland session has no X server for it (WAYLAND_DISPLAY is set, "
            "DISPLAY is not).\n"
            "Korvalen shows and watches X11 windows: turn on XWayland in your desktop session's settings, "
            "or log in to an X11 session.");
    }
    return std::string(
        "korvalen: cannot start: there is no display to show its windows on (neither DISPLAY nor "
        "WAYLAND_DISPLAY is set).\n"
        "Start it from a desktop session, or set DISPLAY to a running X server (for example "
        "DISPLAY=:0).");
}

std::optional<std::string> unreachableDisplayMessage(int argc, const char* const* argv, const EnvironmentLookup& lookup,
                                                     const DisplayProbe& answers) {
    const char* display = lookup("DISPLAY");
    // An unset DISPLAY is missingDisplayMessage's case, so nothing is said about it here.
    if (!set(display) || drawsWithoutDisplay(requestedPlatform(argc, argv, lookup)) || answers(display)) {
        return std::nullopt;
    }
    return "korvalen: cannot start: the X display \"" + std::string(display) +
           "\" (DISPLAY) does not answer.\n"
           "Check that its X server is running and that you may use it (XAUTHORITY), or set DISPLAY to "
           "one that is (for example DISPLAY=:0).";
}

bool xDisplayAnswers(const char* name) {
    // A refused connection, an unknown server and missing X authorisation all come back as null.
    Display* connection = XOpenDisplay(name);
    if (connection == nullptr) return false;
    XCloseDisplay(connection);
    return true;
}

bool needsX11Platform(int argc, const char* const* argv, const EnvironmentLookup& lookup) {
    // Without both variables there is no choice to make: plain X11 needs nothing, and Wayland
    // alone has no X server for xcb.
    if (!set(lookup("DISPLAY")) || !set(lookup("WAYLAND_DISPLAY"))) return false;
    // A platform given on the command line is left as it is.
    if (platformArgument(argc, argv) != nullptr) return false;
    const char* platform = lookup("QT_QPA_PLATFORM");
    // Example: QT_QPA_PLATFORM=wayland is replaced by xcb, while offscreen, or a value that is
    // already xcb, is kept.
    return !drawsWithoutDisplay(platform) && (platform == nullptr || std::string_view(platform) != "xcb");
}

void useX11UnderWayland(int argc, const char* const* argv) {
    // setenv overwrites the value, and it takes effect only if this runs before the toolkit reads
    // QT_QPA_PLATFORM.
    if (needsX11Platform(argc, argv, ::getenv)) ::setenv("QT_QPA_PLATFORM", "xcb", 1);
}

}  // namespace korvalen::platform::linux_env
