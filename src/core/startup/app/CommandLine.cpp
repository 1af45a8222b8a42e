/*
 * Turns argv into a CommandLine value before the toolkit starts, and prints what that value asks
 * for when the program should stop early. parse walks the arguments once and returns at the first
 * mistake through failed. It checks the rules between options only after the loop, so the order of
 * the options does not matter. answer then prints the help, the version or the error and gives the
 * exit status. kValueOptions maps each option that takes a value to the CommandLine field it
 * fills, and ToolkitArgv turns the saved toolkit arguments into the argc/argv pair the toolkit
 * expects.
 */
#include "app/CommandLine.h"

#include <algorithm>
#include <array>
#include <utility>

namespace korvalen {
namespace {

// One option that takes a value: its name, and the CommandLine member the value goes to, or
// nullptr when parse keeps the value in a local to check it afterwards.
struct ValueOption {
    std::string_view name;
    std::optional<std::string> CommandLine::*field;
};

// Searched by exact name. An argument starting with '-' that is not here is refused as unknown.
// --format has no field because its text must be checked against the mode and turned into a Format
// after the loop.
constexpr std::array<ValueOption, 4> kValueOptions = {{
    {"--windows-root", &CommandLine::windowsRoot},
    {"--windows-user", &CommandLine::windowsUser},
    {"--compare", &CommandLine::compare},
    {"--format", nullptr},
}};

constexpr std::string_view modeOption(CommandLine::Mode mode) {
    return mode == CommandLine::Mode::Check ? "--check" : "--autoruns";
}

// Every parse mistake leaves through here: only action and error carry meaning in the result, and
// the other fields keep their defaults.
CommandLine failed(std::string message) {
    CommandLine result;
    result.action = CommandLine::Action::Error;
    result.error = std::move(message);
    return result;
}

// A mistake gets one line and this, not the whole usage, so the line stays in sight.
constexpr std::string_view kHelpPointer = "Try 'korvalen --help' for more information.\n";

}  // namespace

CommandLine CommandLine::parse(int argc, const char* const* argv) {
    CommandLine result;
    // toolkitArguments always starts with a program name, falling back to a fixed one when argv
    // has none, since the toolkit reads argv[0].
    result.toolkitArguments.emplace_back(argc > 0 && argv[0] != nullptr ? argv[0] : "korvalen");
    bool wantsHelp = false;
    bool wantsVersion = false;
    std::optional<std::string> format;
    for (int k = 1; k < argc; ++k) {
        const std::string_view arg = argv[k];
        if (arg == "--") {
            // Everything after the first '--' is copied as it stands, including '--help' or a
            // second '--', and parsing stops there.
            result.toolkitArguments.insert(result.toolkitArguments.end(), argv + k + 1, argv + argc);
            break;
        }
        // Help and version are only noted here. Any mistake found later still wins, and help wins
        // over version at the end.
        if (arg == "--help" || arg == "-h") {
            wantsHelp = true;
            continue;
        }
        if (arg == "--version") {
            wantsVersion = true;
            continue;
        }
        if (arg == "--all") {
            if (result.all) return failed("option '--all' given twice");
            result.all = true;
            continue;
        }
        // A repeated mode is reported as given twice, and the other mode after one is set is
        // refused, since Windows is the only value that means no mode was chosen.
        if (arg == "--check" || arg == "--autoruns") {
            const Mode mode = arg == "--check" ? Mode::Check : Mode::Autoruns;
            if (result.mode == mode) return failed("option '" + std::string(arg) + "' given twice");
            if (result.mode != Mode::Windows) {
                return failed("options '--check' and '--autoruns' cannot be given together");
            }
            result.mode = mode;
            continue;
        }
        // A family named after --check.
        if (result.mode == Mode::Check && !arg.empty() && arg[0] != '-') {
            // A bare word counts as a family only once --check has been seen, so 'korvalen dll
            // --check' fails on 'dll' as an unexpected argument. Unknown names fail, and repeats
            // are dropped: 'dll drv dll' keeps {dll, drv}.
            const auto& known = checkFamilies();
            if (std::find(known.begin(), known.end(), arg) == known.end()) {
                return failed("unknown family '" + std::string(arg) + "' (dll, drv, 386-sys or ocx)");
            }
            if (std::find(result.families.begin(), result.families.end(), arg) == result.families.end()) {
                result.families.emplace_back(arg);
            }
            continue;
        }
        // Both '--name=value' and '--name value' are accepted. With no '=', equals is npos and
        // name is the whole argument.
        const auto equals = arg.find('=');
        const std::string_view name = arg.substr(0, equals);
        const ValueOption* option = nullptr;
        for (const auto& candidate : kValueOptions) {
            if (name == candidate.name) option = &candidate;
        }
        if (option == nullptr) {
            // '-' alone, or any word without a leading dash, is reported as an unexpected argument
            // rather than an unknown option.
            if (arg.size() > 1 && arg[0] == '-') return failed("unknown option '" + std::string(arg) + "'");
            return failed("unexpected argument '" + std::string(arg) + "'");
        }
        std::string value;
        if (equals != std::string_view::npos) {
            value = arg.substr(equals + 1);
        } else if (k + 1 < argc) {
            value = argv[++k];
        }
        // An empty value fails, whether it is written as '--format=' or is missing at the end of
        // the line.
        if (value.empty()) return failed("option '" + std::string(name) + "' needs an argument");
        // field refers either to the CommandLine member reached through the pointer-to-member or
        // to the local format, so the duplicate check and the store below serve both.
        auto& field = option->field != nullptr ? result.*(option->field) : format;
        if (field) return failed("option '" + std::string(name) + "' given twice");
        field = std::move(value);
    }
    // Checked after the loop so the options may come in any order: 'korvalen --compare b.json
    // --all --autoruns' passes all three rules.
    if (result.windowsUser && !result.windowsRoot) return failed("option '--windows-user' needs '--windows-root'");
    if (result.all && result.mode != Mode::Autoruns) return failed("option '--all' needs '--autoruns'");
    if (result.compare && !result.all) return failed("option '--compare' needs '--autoruns --all'");
    // 'text' leaves the default Format::Text, and any other word than text or json fails. --format
    // without a mode is refused even when its value is valid.
    if (format) {
        if (result.mode == Mode::Windows) return failed("option '--format' needs '--check' or '--autoruns'");
        if (*format == "json") {
            result.format = Format::Json;
        } else if (*format != "text") {
            return failed("unknown format '" + *format + "' (text or json)");
        }
    }
    if (wantsHelp) {
        result.action = Action::Help;
    } else if (wantsVersion) {
        result.action = Action::Version;
    }
    return result;
}

// Run yields nullopt so the caller goes on to start the program. Help and version print to out and
// give 0, and an error goes to err with the program prefix and the help pointer and gives 2.
std::optional<int> CommandLine::answer(std::ostream& out, std::ostream& err) const {
    switch (action) {
        case Action::Run: return std::nullopt;
        case Action::Help: out << usageText(); return 0;
        case Action::Version: out << versionText(); return 0;
        case Action::Error: err << "korvalen: " << error << "\n" << kHelpPointer; return 2;
    }
    // Reached only for an action value outside the four the enum names.
    return 2;
}

std::string usageText() {
    return "Usage: korvalen [OPTION]... [-- TOOLKIT-OPTION...]\n"
           "  or:  korvalen --check [FAMILY]... [--format text|json] [OPTION]...\n"
           "  or:  korvalen --autoruns [--all [--compare BASELINE]] [--format text|json]\n"
           "                [OPTION]...\n"
           "Checks system files against recorded checksums, lists the programs that start\n"
           "automatically and the open windows, behind a password.\n"
           "\n"
           "Options:\n"
           "  -h, --help            show this help and exit\n"
           "  --version             show the version and exit\n"
           "  --windows-root DIR    audit the Windows installation mounted at DIR (read-only) as C:\n"
           "  --windows-user NAME   read NAME's registry hive from that installation\n"
           "\n"
           "Without windows (no display needed; the password is asked on the terminal, or read\n"
           "from the first line of standard input when that is not a terminal):\n"
           "  --check [FAMILY]...   run the integrity test of each FAMILY (dll, drv, 386-sys,\n"
           "                        ocx; all four when none is named) and print one line per\n"
           "                        file, then a summary per family\n"
           "  --autoruns            print the registry watcher's listing of the auto-start keys\n"
           "  --all                 with --autoruns: then every other place Windows starts\n"
           "                        programs from (Run keys of both registry views, Winlogon,\n"
           "                        AppInit DLLs, debuggers, Active Setup, services and drivers,\n"
           "                        Startup folders, scheduled tasks), each entry with the file\n"
           "                        it starts and \"file not found\" when that file is not there\n"
           "  --compare BASELINE    with --autoruns --all: print only what was added, removed\n"
           "                        or changed since BASELINE, a saved\n"
           "                        'korvalen --autoruns --all --format json'\n"
           "  --format FORMAT       text (the default) or json\n"
           "Exit status of --check: 0 nothing changed (or a family's first check), 1 a file\n"
           "changed, is missing, unreadable or new, 2 a usage mistake, 3 the check could not\n"
           "run (wrong password, data files refused, ...). --autoruns: 0, 2, or 3 when a key\n"
           "could not be opened. --compare: 0 nothing added or changed (removed entries\n"
           "alone give 0), 1 an entry was added or changed, 2, or 3 when BASELINE is not\n"
           "such a report or the listing could not run.\n"
           "\n"
           "Arguments after \"--\" go to the Qt toolkit unchanged (for example\n"
           "\"korvalen -- -platform offscreen\"); before it, anything else is refused.\n"
           "The toolkit also reads its usual environment variables (QT_QPA_PLATFORM, ...).\n"
           "No option changes the password gate.\n"
           "\n"
           "Environment:\n"
           "  WINEPREFIX                 the Windows environment (default ~/.wine): its\n"
           "                             dosdevices map drive letters, system.reg and user.reg\n"
           "                             hold the registry\n"
           "  KORVALEN_DEFAULT_PASSWORD  the password a first start sets (default \"tamarack\")\n"
           "  XDG_DATA_HOME              where an installed copy keeps its data files\n"
           "                             (default ~/.local/share)\n"
           "  DISPLAY, WAYLAND_DISPLAY   the desktop to show the windows on; Korvalen runs on X11\n"
           "                             (XWayland under a Wayland session)\n"
           "\n"
           "Files:\n"
           "  Korvalen.dat    the password, scrambled\n"
           "  Integrity.dat   the recorded checksums of the system files\n"
           "  A portable copy keeps them beside the executable; an installed copy keeps them in\n"
           "  $XDG_DATA_HOME/korvalen. See korvalen(1).\n";
}

// Built once on the first call and shared by reference; parse checks family words against it.
const std::vector<std::string>& checkFamilies() {
    static const std::vector<std::string> families = {"dll", "drv", "386-sys", "ocx"};
    return families;
}

// KORVALEN_VERSION must expand to a string literal, as it is pasted between two literals.
std::string versionText() { return "korvalen " KORVALEN_VERSION "\n"; }

// Each pointer points into a string owned by storage_, which is never resized after this, so the
// pointers stay valid while the object lives. Copying is deleted because copied pointers would
// still point into the original's strings. The trailing nullptr keeps argv[argc] == nullptr and is
// not counted: three arguments give argc 3 and four pointers.
ToolkitArgv::ToolkitArgv(std::vector<std::string> arguments) : storage_(std::move(arguments)) {
    for (auto& argument : storage_) pointers_.push_back(argument.data());
    count_ = static_cast<int>(storage_.size());
    pointers_.push_back(nullptr);
}

}  // namespace korvalen
