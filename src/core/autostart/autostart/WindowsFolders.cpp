/*
 * Works out where the inspected Windows keeps its system, program, profile and Startup folders by
 * reading registry values in a fixed order. Each read expands %VARIABLES% using only the values
 * already recorded in folders.variables. FolderLookup ties the registry to the WindowsFolders
 * being filled: value reads and expands a value, and set records a variable from that value or
 * from a default. The order matters: SystemRoot comes first so later values can use %SYSTEMROOT%,
 * the machine folders come before the user's, and the profile is found before the paths built from
 * it.
 */
#include "autostart/WindowsFolders.h"

#include "autostart/KeyReader.h"
#include "text/Text.h"

namespace korvalen::autostart {
namespace {

using namespace platform;

const char* const kCurrentVersion = "Software\\Microsoft\\Windows\\CurrentVersion";
const char* const kNtCurrentVersion = "Software\\Microsoft\\Windows NT\\CurrentVersion";
const char* const kProfileList = "Software\\Microsoft\\Windows NT\\CurrentVersion\\ProfileList";
const char* const kShellFolders = "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders";
const char* const kVolatileEnvironment = "Volatile Environment";
const char* const kStartupBelowAppData = "\\Microsoft\\Windows\\Start Menu\\Programs\\Startup";
const char* const kStartupBelowProgramData = "\\Microsoft\\Windows\\Start Menu\\Programs\\StartUp";

// Stops at three characters so a drive root such as "C:\" keeps its backslash; "D:\Apps\\" becomes
// "D:\Apps".
std::string withoutTrailingBackslash(std::string path) {
    while (path.size() > 3 && path.back() == '\\') path.pop_back();
    return path;
}

bool endsWithIgnoreCase(const std::string& s, const std::string& tail) {
    // Only the last tail.size() characters of s are compared, and a string shorter than the tail
    // never matches.
    return s.size() >= tail.size() && text::equalsIgnoreCase(std::string_view(s).substr(s.size() - tail.size()), tail);
}

class FolderLookup {
public:
    FolderLookup(Registry& registry, WindowsFolders& folders) : registry_(registry), folders_(folders) {}

    // A string value, its variables expanded with what is known so far; empty when absent.
    std::string value(HKEY root, const char* path, const char* name) {
        // Every read goes through the 64-bit view.
        const auto v = ReadValue(registry_, root, path, kView64, name);
        if (!v) return {};
        const auto strings = ValueStrings(*v);
        // A REG_MULTI_SZ value counts as absent; for other types only the first string is used.
        if (strings.empty() || v->type == REG_MULTI_SZ) return {};
        // Expansion sees only the variables set before this call, so the call order in
        // FindWindowsFolders decides what a value may refer to.
        return withoutTrailingBackslash(ExpandVariables(strings.front(), folders_.variables));
    }

    // Sets the variable from the first of the values found, else from the default (none when empty).
    std::string set(const std::string& variable, const std::string& found, const std::string& fallback) {
        // For example, found "" and fallback "C:\Program Files" store and return the fallback. If
        // both are empty, nothing is stored, and ExpandVariables then leaves that %NAME% as
        // written.
        const std::string& chosen = found.empty() ? fallback : found;
        if (!chosen.empty()) folders_.variables[variable] = chosen;
        return chosen;
    }

private:
    Registry& registry_;
    WindowsFolders& folders_;
};

}  // namespace

// Names are upper-cased before lookup. Trace "%foo%%windir%\x" with WINDIR = C:\Windows: FOO is
// unknown, so "%foo" is copied and the scan resumes at the second '%'. The empty name between the
// adjacent signs is unknown too, so "%" is copied. Then "windir" matches, giving
// "%foo%C:\Windows\x".
std::string ExpandVariables(const std::string& text, const std::map<std::string, std::string>& variables) {
    std::string out;
    std::size_t at = 0;
    while (at < text.size()) {
        const std::size_t open = text.find('%', at);
        // A '%' with no partner, and everything after it, is copied as written by the append after
        // the loop.
        if (open == std::string::npos) break;
        const std::size_t close = text.find('%', open + 1);
        if (close == std::string::npos) break;
        const auto it = variables.find(text::toUpper(std::string_view(text).substr(open + 1, close - open - 1)));
        if (it == variables.end()) {
            // Not a variable here: its closing sign may open the next one.
            out.append(text, at, close - at);
            at = close;
            continue;
        }
        out.append(text, at, open - at);
        out += it->second;
        at = close + 1;
    }
    out.append(text, at, std::string::npos);
    return out;
}

WindowsFolders FindWindowsFolders(Registry& registry) {
    WindowsFolders folders;
    FolderLookup look(registry, folders);
    // The existence of the key alone decides is64Bit; its contents are not read.
    folders.is64Bit = KeyExists(registry, HKEY_LOCAL_MACHINE, "Software\\Wow6432Node", kView64);

    folders.windows = look.value(HKEY_LOCAL_MACHINE, kNtCurrentVersion, "SystemRoot");
    // Anything not starting with a drive letter and colon is replaced, so the two-character drive
    // taken below is always a form like "D:".
    if (folders.windows.size() < 2 || folders.windows[1] != ':') folders.windows = "C:\\Windows";
    folders.variables["SYSTEMROOT"] = folders.windows;
    folders.variables["WINDIR"] = folders.windows;
    folders.variables["SYSTEMDRIVE"] = folders.windows.substr(0, 2);
    // Every default path below is built on this drive.
    const std::string drive = folders.windows.substr(0, 2);

    // PROGRAMFILES is resolved first because the COMMONPROGRAMFILES default and PROGRAMW6432 are
    // derived from it.
    const std::string programFiles = look.set(
        "PROGRAMFILES", look.value(HKEY_LOCAL_MACHINE, kCurrentVersion, "ProgramFilesDir"), drive + "\\Program Files");
    look.set("COMMONPROGRAMFILES", look.value(HKEY_LOCAL_MACHINE, kCurrentVersion, "CommonFilesDir"),
             programFiles + "\\Common Files");
    if (folders.is64Bit) {
        look.set("PROGRAMFILES(X86)", look.value(HKEY_LOCAL_MACHINE, kCurrentVersion, "ProgramFilesDir (x86)"),
                 drive + "\\Program Files (x86)");
        look.set("PROGRAMW6432", look.value(HKEY_LOCAL_MACHINE, kCurrentVersion, "ProgramW6432Dir"), programFiles);
    }
    const std::string programData =
        look.set("PROGRAMDATA", look.value(HKEY_LOCAL_MACHINE, kProfileList, "ProgramData"), drive + "\\ProgramData");
    // The fallback is non-empty, so programData is never empty and ALLUSERSPROFILE always mirrors
    // it.
    folders.variables["ALLUSERSPROFILE"] = programData;
    look.set("PUBLIC", look.value(HKEY_LOCAL_MACHINE, kProfileList, "Public"), drive + "\\Users\\Public");

    // The user's profile: where a running Windows says it is, else what the user's folders lie in.
    const std::string appData = look.value(HKEY_CURRENT_USER, kShellFolders, "AppData");
    std::string profile = look.value(HKEY_CURRENT_USER, kVolatileEnvironment, "USERPROFILE");
    if (profile.empty() && endsWithIgnoreCase(appData, "\\AppData\\Roaming")) {
        profile = appData.substr(0, appData.size() - std::string("\\AppData\\Roaming").size());
    }
    folders.userProfile = profile;
    if (!profile.empty()) folders.variables["USERPROFILE"] = profile;
    // APPDATA comes from the Shell Folders value, or else from the profile; when both are unknown
    // the variable stays unset and userAppData is empty.
    const std::string userAppData = look.set("APPDATA", appData, profile.empty() ? "" : profile + "\\AppData\\Roaming");
    look.set("LOCALAPPDATA", look.value(HKEY_CURRENT_USER, kShellFolders, "Local AppData"),
             profile.empty() ? "" : profile + "\\AppData\\Local");

    folders.commonStartup = look.value(HKEY_LOCAL_MACHINE, kShellFolders, "Common Startup");
    // The flag records whether the registry named this folder or the default below was used.
    folders.commonStartupFromRegistry = !folders.commonStartup.empty();
    // programData is never empty, so commonStartup always ends up non-empty.
    if (folders.commonStartup.empty()) folders.commonStartup = programData + kStartupBelowProgramData;
    folders.userStartup = look.value(HKEY_CURRENT_USER, kShellFolders, "Startup");
    folders.userStartupFromRegistry = !folders.userStartup.empty();
    // userStartup stays empty when neither the registry nor a known AppData folder names it.
    if (folders.userStartup.empty() && !userAppData.empty()) folders.userStartup = userAppData + kStartupBelowAppData;
    return folders;
}

}  // namespace korvalen::autostart
