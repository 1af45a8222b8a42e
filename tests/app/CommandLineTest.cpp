/*
 * Tests CommandLine::parse and CommandLine::answer through two helpers: parse puts a fixed program
 * path in front as argv[0], and answer captures the returned status and both output streams. The
 * cases fix the two spellings of each valued option, the passing of arguments after "--" to the
 * toolkit, the precedence of help over version and other modes, and the exact error text with exit
 * status 2. Further cases check which options need --check, --autoruns or --all alongside them,
 * how families are collected, and when an option given twice is an error.
 */
#include <gtest/gtest.h>

#include <sstream>

#include "app/CommandLine.h"

using namespace korvalen;

namespace {

// Taken by value, so inserting argv[0] leaves the caller's list unchanged; that path is also the
// first of toolkitArguments.
CommandLine parse(std::vector<const char*> arguments) {
    arguments.insert(arguments.begin(), "/opt/k/korvalen");
    return CommandLine::parse(static_cast<int>(arguments.size()), arguments.data());
}

struct Answer {
    std::optional<int> status;
    std::string out, err;
};

// status is empty when the program should go on running, 0 after help or version, and 2 after a
// mistake, as the tests below check.
Answer answer(const CommandLine& line) {
    std::ostringstream out;
    std::ostringstream err;
    const auto status = line.answer(out, err);
    return {status, out.str(), err.str()};
}

}  // namespace

TEST(CommandLineTest, NoArgumentsStartsTheProgramWithNothingSet) {
    const auto line = parse({});
    EXPECT_EQ(line.action, CommandLine::Action::Run);
    EXPECT_FALSE(line.windowsRoot);
    EXPECT_FALSE(line.windowsUser);
    EXPECT_EQ(line.toolkitArguments, std::vector<std::string>{"/opt/k/korvalen"});
    const auto result = answer(line);
    EXPECT_FALSE(result.status);
    EXPECT_EQ(result.out + result.err, "");
}

TEST(CommandLineTest, AuditOptionsAreStoredInBothSpellings) {
    // Each option with its value as the next argument or joined by '=', in either order.
    for (const auto& arguments : std::vector<std::vector<const char*>>{
             {"--windows-root", "/mnt/win", "--windows-user", "Ann Lee"},
             {"--windows-root=/mnt/win", "--windows-user=Ann Lee"},
             {"--windows-user", "Ann Lee", "--windows-root=/mnt/win"},
         }) {
        const auto line = parse(arguments);
        ASSERT_EQ(line.action, CommandLine::Action::Run) << arguments[0] << ": " << line.error;
        EXPECT_EQ(line.windowsRoot, "/mnt/win");
        EXPECT_EQ(line.windowsUser, "Ann Lee");
    }
    // A value that looks like an option is still the value: the folder may be named so.
    EXPECT_EQ(parse({"--windows-root", "--help"}).windowsRoot, "--help");
    // "--help" is taken as the value, so no help is shown.
    EXPECT_EQ(parse({"--windows-root", "--help"}).action, CommandLine::Action::Run);
}

TEST(CommandLineTest, ArgumentsAfterTheSeparatorGoToTheToolkitOnly) {
    // Everything after "--" goes to the toolkit unchecked, "--help" included, and the program's
    // own parsing never sees it.
    const auto line = parse({"--windows-root", "/w", "--", "-platform", "offscreen", "--help"});
    EXPECT_EQ(line.action, CommandLine::Action::Run);
    EXPECT_EQ(line.toolkitArguments, (std::vector<std::string>{"/opt/k/korvalen", "-platform", "offscreen", "--help"}));
    ToolkitArgv argv(line.toolkitArguments);
    // argc counts argv[0], and argv ends with a null pointer after the last argument.
    ASSERT_EQ(argv.argc(), 4);
    EXPECT_STREQ(argv.argv()[1], "-platform");
    EXPECT_EQ(argv.argv()[4], nullptr);
}

TEST(CommandLineTest, HelpAndVersionPrintAndStopWithSuccess) {
    const auto help = answer(parse({"--help"}));
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(help.err, "");
    EXPECT_EQ(help.out, usageText());
    // Substrings that the usage text must contain.
    for (const char* text : {"Usage: korvalen", "--windows-root DIR    audit the Windows installation mounted at DIR",
                             "--windows-user NAME   read NAME's registry hive", "WINEPREFIX",
                             "KORVALEN_DEFAULT_PASSWORD", "XDG_DATA_HOME", "Korvalen.dat", "Integrity.dat", "\"--\""}) {
        EXPECT_NE(help.out.find(text), std::string::npos) << text;
    }
    EXPECT_EQ(answer(parse({"-h"})).out, usageText());
    // Help wins over version wherever each stands.
    EXPECT_EQ(parse({"--version", "--help"}).action, CommandLine::Action::Help);

    const auto version = answer(parse({"--version"}));
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out, versionText());
    // rfind from position 0 tests only whether the text begins with "korvalen ".
    EXPECT_EQ(version.out.rfind("korvalen ", 0), 0u);
    EXPECT_NE(version.out.find_first_of("0123456789"), std::string::npos);
}

// Every mistake writes one line naming it, then the same pointer to help, to err only. The cases
// also fix precedence: "--help" followed by an unknown option still fails, families must be given
// exactly in lower case, and a separate value for --format is checked against text and json.
TEST(CommandLineTest, MistakesPrintOneLineAndAPointerToHelpAndExitTwo) {
    struct Case {
        std::vector<const char*> arguments;
        std::string line;
    };
    const std::vector<Case> cases = {
        {{"--bogus"}, "korvalen: unknown option '--bogus'"},
        {{"-platform", "xcb"}, "korvalen: unknown option '-platform'"},
        {{"--help", "--bogus"}, "korvalen: unknown option '--bogus'"},
        {{"--help=x"}, "korvalen: unknown option '--help=x'"},
        {{"stray"}, "korvalen: unexpected argument 'stray'"},
        {{"-"}, "korvalen: unexpected argument '-'"},
        {{"--windows-root"}, "korvalen: option '--windows-root' needs an argument"},
        {{"--windows-root="}, "korvalen: option '--windows-root' needs an argument"},
        {{"--windows-root", "/a", "--windows-user"}, "korvalen: option '--windows-user' needs an argument"},
        {{"--windows-root", "/a", "--windows-root", "/b"}, "korvalen: option '--windows-root' given twice"},
        {{"--windows-user", "ann"}, "korvalen: option '--windows-user' needs '--windows-root'"},
        {{"dll", "--check"}, "korvalen: unexpected argument 'dll'"},
        {{"--check", "dlls"}, "korvalen: unknown family 'dlls' (dll, drv, 386-sys or ocx)"},
        {{"--check", "DLL"}, "korvalen: unknown family 'DLL' (dll, drv, 386-sys or ocx)"},
        {{"--autoruns", "dll"}, "korvalen: unexpected argument 'dll'"},
        {{"--check", "--check"}, "korvalen: option '--check' given twice"},
        {{"--check", "--autoruns"}, "korvalen: options '--check' and '--autoruns' cannot be given together"},
        {{"--format", "json"}, "korvalen: option '--format' needs '--check' or '--autoruns'"},
        {{"--autoruns", "--format", "csv"}, "korvalen: unknown format 'csv' (text or json)"},
        {{"--autoruns", "--format"}, "korvalen: option '--format' needs an argument"},
        {{"--check", "--format=json", "--format=text"}, "korvalen: option '--format' given twice"},
        {{"--all"}, "korvalen: option '--all' needs '--autoruns'"},
        {{"--check", "--all"}, "korvalen: option '--all' needs '--autoruns'"},
        {{"--autoruns", "--all", "--all"}, "korvalen: option '--all' given twice"},
        {{"--autoruns", "--compare", "b.json"}, "korvalen: option '--compare' needs '--autoruns --all'"},
        {{"--compare=b.json"}, "korvalen: option '--compare' needs '--autoruns --all'"},
        {{"--autoruns", "--all", "--compare"}, "korvalen: option '--compare' needs an argument"},
        {{"--autoruns", "--all", "--compare=a", "--compare=b"}, "korvalen: option '--compare' given twice"},
    };
    // The error line is both the expected text and the failure message for each case.
    for (const auto& c : cases) {
        const auto line = parse(c.arguments);
        EXPECT_EQ(line.action, CommandLine::Action::Error) << c.line;
        const auto result = answer(line);
        EXPECT_EQ(result.status, 2) << c.line;
        EXPECT_EQ(result.out, "") << c.line;
        EXPECT_EQ(result.err, c.line + "\nTry 'korvalen --help' for more information.\n");
    }
}

TEST(CommandLineTest, CheckAndAutorunsTakeTheirFamiliesAndFormat) {
    struct Case {
        std::vector<const char*> arguments;
        CommandLine::Mode mode;
        std::vector<std::string> families;
        CommandLine::Format format;
    };
    const std::vector<Case> cases = {
        {{}, CommandLine::Mode::Windows, {}, CommandLine::Format::Text},
        {{"--check"}, CommandLine::Mode::Check, {}, CommandLine::Format::Text},
        {{"--check", "ocx", "dll", "ocx", "--format", "json"},
         CommandLine::Mode::Check,
         {"ocx", "dll"},
         CommandLine::Format::Json},
        {{"--format=text", "--check", "386-sys", "--windows-root", "/w", "drv"},
         CommandLine::Mode::Check,
         {"386-sys", "drv"},
         CommandLine::Format::Text},
        {{"--autoruns", "--format=json"}, CommandLine::Mode::Autoruns, {}, CommandLine::Format::Json},
    };
    for (const auto& c : cases) {
        const auto line = parse(c.arguments);
        EXPECT_EQ(line.action, CommandLine::Action::Run) << line.error;
        EXPECT_EQ(line.mode, c.mode);
        EXPECT_EQ(line.families, c.families);
        EXPECT_EQ(line.format, c.format);
    }
    // Help wins over a mode as well.
    EXPECT_EQ(parse({"--check", "--help"}).action, CommandLine::Action::Help);
}

TEST(CommandLineTest, AllAndCompareGoWithAutoruns) {
    struct Case {
        std::vector<const char*> arguments;
        bool all;
        std::optional<std::string> compare;
    };
    // --all may come before --autoruns, and "--compare=--all" takes "--all" as the file name, not
    // as an option.
    const std::vector<Case> cases = {
        {{"--autoruns"}, false, std::nullopt},
        {{"--all", "--autoruns"}, true, std::nullopt},
        {{"--autoruns", "--compare", "old.json", "--all", "--format=json"}, true, "old.json"},
        {{"--compare=--all", "--autoruns", "--all"}, true, "--all"},
    };
    for (const auto& c : cases) {
        const auto line = parse(c.arguments);
        ASSERT_EQ(line.action, CommandLine::Action::Run) << line.error;
        EXPECT_EQ(line.mode, CommandLine::Mode::Autoruns);
        EXPECT_EQ(line.all, c.all);
        EXPECT_EQ(line.compare, c.compare);
    }
}
