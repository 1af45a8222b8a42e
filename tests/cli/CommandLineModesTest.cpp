/*
 * Drives the command-line modes through RunCommandLineMode over TestProgram's fake files, registry
 * and dialogs and a fake console. It checks exit statuses, the tab-separated and JSON output, how
 * the password is read, and the progress line. Each run clears program.state first, so runs share
 * only what the fakes hold, such as the integrity database and registry keys. A first run that
 * sets the password and saves the checksums must come before the other checks.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "app/CommandLine.h"
#include "cli/CommandLineModes.h"
#include "cli/Json.h"
#include "fakes/FakeConsole.h"
#include "fakes/TestProgram.h"
#include "forms/FakeToolkit.h"
#include "forms/mForm1.h"
#include "text/Cp1252.h"

using namespace korvalen;

namespace {

const std::string kSys = "C:\\Windows\\System\\";
// The database the check writes; the wrong-password case compares its bytes before and after a
// run.
const std::string kDb = "C:\\Korvalen\\Integrity.dat";
const std::string kRun = "Software\\Microsoft\\Windows\\CurrentVersion\\Run";

// Prepends the program name, so the parser sees a normal argv with the options from index 1.
CommandLine parse(std::vector<const char*> args) {
    args.insert(args.begin(), "korvalen");
    return CommandLine::parse(static_cast<int>(args.size()), args.data());
}

// The XML parser's place for the modes that read no scheduled task.
class NoXml : public platform::XmlParser {
public:
    // Fails every parse with a fixed message and no element.
    std::optional<platform::XmlElement> parse(std::string_view, std::string* error) override {
        *error = "no XML in this test";
        return std::nullopt;
    }
};

int runMode(const CommandLine& commandLine, Program& program, platform::Console& console) {
    NoXml xml;
    return cli::RunCommandLineMode(commandLine, program, console, xml);
}

struct Outcome {
    int status;
    std::string out;
    std::string err;
};

// One run of the command over the program's fakes, the password given on standard input.
Outcome run(fakes::TestProgram& t, std::vector<const char*> args, const std::string& password = "tamarack") {
    // The password goes in as the first input line, which is where a non-terminal run reads it.
    fakes::FakeConsole console;
    console.lines.push_back(password);
    Program& program = t.program;
    // Clearing state makes each run start as a separate invocation would, keeping only the fakes'
    // contents.
    program.state = {};
    const int status = runMode(parse(std::move(args)), program, console);
    return {status, console.out, console.err};
}

bool holds(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

}  // namespace

// Each outcome a script tells by the exit status, after a first check made the baseline.
TEST(CheckCommand, ExitStatusAfterTheBaseline) {
    struct Case {
        const char* name;
        std::function<void(fakes::TestProgram&)> change;
        std::vector<const char*> args;
        std::string password;
        int status;
        std::vector<std::string> lines;  // lines standard output holds
    };
    // Status 0 means all passed, or only saves in a family checked for the first time. Status 1
    // means a failure, a missing or unreadable file, or a new file saved in a family that already
    // had checksums. Status 3 means a wrong password. A bare --check still covers the DLL files,
    // as the "changed" case shows.
    const std::vector<Case> cases = {
        {"clean",
         [](fakes::TestProgram&) {},
         {"--check", "dll"},
         "tamarack",
         0,
         {"Passed\tC:\\Windows\\System\\A.DLL\n", "Passed\tC:\\Windows\\System\\B.DLL\n",
          "Summary\tdll\tPassed 2\tFailed 0\tSaved 0\tUnreadable 0\tMissing 0\n"}},
        {"changed",
         [](fakes::TestProgram& t) { t.files.addFile(kSys + "B.DLL", "changed"); },
         {"--check"},
         "tamarack",
         1,
         {"Passed\tC:\\Windows\\System\\A.DLL\n", "Failed\tC:\\Windows\\System\\B.DLL\n"}},
        {"deleted",
         [](fakes::TestProgram& t) { t.files.remove(kSys + "B.DLL"); },
         {"--check", "dll"},
         "tamarack",
         1,
         {"Missing\tC:\\Windows\\System\\B.DLL\n",
          "Summary\tdll\tPassed 1\tFailed 0\tSaved 0\tUnreadable 0\tMissing 1\n"}},
        {"unreadable",
         [](fakes::TestProgram& t) { t.files.makeUnreadable(kSys + "B.DLL"); },
         {"--check", "dll"},
         "tamarack",
         1,
         {"Unreadable\tC:\\Windows\\System\\B.DLL\n"}},
        {"new file in a family with checksums",
         [](fakes::TestProgram& t) { t.files.addFile(kSys + "C.DLL", "c"); },
         {"--check", "dll"},
         "tamarack",
         1,
         {"Saved\tC:\\Windows\\System\\C.DLL\n"}},
        {"first check of another family",
         [](fakes::TestProgram& t) { t.files.addFile(kSys + "D.DRV", "d"); },
         {"--check", "drv", "dll"},
         "tamarack",
         0,
         {"Saved\tC:\\Windows\\System\\D.DRV\n",
          "Summary\tdrv\tPassed 0\tFailed 0\tSaved 1\tUnreadable 0\tMissing 0\n"}},
        {"wrong password",
         [](fakes::TestProgram& t) { t.files.addFile(kSys + "C.DLL", "c"); },
         {"--check"},
         "tamarac",
         3,
         {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fakes::TestProgram t;
        t.files.addFolder(kSys);
        t.files.addFile(kSys + "A.DLL", "a");
        t.files.addFile(kSys + "B.DLL", "b");
        // The first run sets the password up and builds the database; its check is the baseline.
        const Outcome baseline = run(t, {"--check", "dll"});
        ASSERT_EQ(baseline.status, 0) << baseline.err;
        EXPECT_EQ(baseline.out,
                  "Saved\tC:\\Windows\\System\\A.DLL\nSaved\tC:\\Windows\\System\\B.DLL\n"
                  "Summary\tdll\tPassed 0\tFailed 0\tSaved 2\tUnreadable 0\tMissing 0\n");
        c.change(t);
        // Captured after the change but before the run, so only what the run itself writes is
        // compared.
        const std::string dbBefore = *t.files.content(kDb);
        const Outcome result = run(t, c.args, c.password);
        EXPECT_EQ(result.status, c.status) << result.err;
        for (const auto& line : c.lines) EXPECT_TRUE(holds(result.out, line)) << line << "in\n" << result.out;
        // A wrong password must leave standard output empty and the database unchanged, and must
        // raise the password dialog.
        if (c.status == 3) {
            EXPECT_EQ(result.out, "");
            EXPECT_EQ(*t.files.content(kDb), dbBefore) << "nothing is written behind a wrong password";
            EXPECT_EQ(t.dialogs.texts().back(), "Password is incorrect.  Please try again");
        }
    }
}

TEST(CheckCommand, PasswordComesFromTheTerminalUnshownOrTheFirstLineOfInput) {
    fakes::TestProgram t;
    t.files.addFolder(kSys);
    // This first run sets the password, with an empty folder, so the runs below have one to check
    // against.
    ASSERT_EQ(run(t, {"--check", "ocx"}).status, 0);

    fakes::FakeConsole terminal;
    terminal.terminalInput = true;
    terminal.lines = {"tamarack"};
    t.program.state = {};
    EXPECT_EQ(runMode(parse({"--check", "ocx"}), t.program, terminal), 0) << terminal.err;
    // On a terminal the password is read once, hidden, after the prompt "Password: ".
    EXPECT_EQ(terminal.hiddenReads, 1);
    EXPECT_EQ(terminal.prompts, "Password: ");

    fakes::FakeConsole empty;  // standard input at its end at once
    t.program.state = {};
    // Input that ends before any line gives status 3 with the reason on standard error.
    EXPECT_EQ(runMode(parse({"--check", "ocx"}), t.program, empty), 3);
    EXPECT_EQ(empty.out, "");
    EXPECT_TRUE(holds(empty.err, "no password")) << empty.err;
}

// A progress line only where a person watches standard error, erased when the family is done.
TEST(CheckCommand, ProgressOnATerminalOnly) {
    for (const bool terminal : {false, true}) {
        fakes::TestProgram t;
        t.files.addFolder(kSys);
        t.files.addFile(kSys + "A.DLL", "a");
        ASSERT_EQ(run(t, {"--check", "dll"}).status, 0);
        fakes::FakeConsole console;
        console.terminalError = terminal;
        console.lines = {"tamarack"};
        t.program.state = {};
        EXPECT_EQ(runMode(parse({"--check", "dll"}), t.program, console), 0);
        // On a terminal the line is cleared with "\r\033[K", then the progress is written and
        // cleared again when the family is done. Otherwise standard error stays empty, and
        // standard output never gets escape codes.
        EXPECT_EQ(console.err, terminal ? "\r\033[Kdll: 1 of 1 files\r\033[K" : "");
        EXPECT_EQ(console.out.find('\033'), std::string::npos);
    }
}

TEST(CheckCommand, JsonCarriesEachFileWithItsChecksumsAndTheSummary) {
    fakes::TestProgram t;
    t.files.addFolder(kSys);
    t.files.addFile(kSys + "Caf\xe9\".DLL", "x");
    ASSERT_EQ(run(t, {"--check", "dll"}).status, 0);
    t.files.addFile(kSys + "Caf\xe9\".DLL", "y");  // CRC-32 of "x" 8CDC1683, of "y" FBDB2615
    const Outcome result = run(t, {"--check", "dll", "--format", "json"});
    EXPECT_EQ(result.status, 1);
    // The Windows-1252 name is written as escaped UTF-8. A failed file carries both checksums in
    // uppercase hex.
    EXPECT_TRUE(holds(result.out,
                      "{\"status\": \"Failed\", \"name\": \"Caf\xc3\xa9\\\".DLL\", \"path\": "
                      "\"C:\\\\Windows\\\\System\\\\Caf\xc3\xa9\\\".DLL\", \"recorded\": \"8CDC1683\", "
                      "\"found\": \"FBDB2615\"}"))
        << result.out;
    EXPECT_TRUE(holds(result.out,
                      "\"summary\": {\"Passed\": 0, \"Failed\": 1, \"Saved\": 0, \"Unreadable\": 0, "
                      "\"Missing\": 0}"))
        << result.out;
    // The trailing comma shows the status is followed by further members.
    EXPECT_TRUE(holds(result.out, "\"exitStatus\": 1,")) << result.out;
}

TEST(Json, StringsAreEscapedAndInUtf8) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"plain", "\"plain\""},
        {"a\"b\\c", "\"a\\\"b\\\\c\""},
        {"\r\n\t\x01\x1f\x7f", "\"\\r\\n\\t\\u0001\\u001f\\u007f\""},
        {"\xe9\x80", "\"\xc3\xa9\xe2\x82\xac\""},
    };
    for (const auto& [in, json] : cases) EXPECT_EQ(cli::JsonString(in), json);
}

// The report's text is the registry watcher's list, line for line, up to a key that will not open.
TEST(AutorunsCommand, TextIsThePagesListAndARefusedKeyStopsBoth) {
    for (const bool refused : {false, true}) {
        SCOPED_TRACE(refused ? "refused" : "readable");
        fakes::TestProgram t;
        t.registry.addKey(platform::HKEY_LOCAL_MACHINE, kRun);
        t.registry.setString(platform::HKEY_LOCAL_MACHINE, kRun, "Caf\xe9", "C:\\menu \x80.exe");
        t.registry.setDword(platform::HKEY_LOCAL_MACHINE, kRun, "Count", 3);
        t.registry.addKey(platform::HKEY_CURRENT_USER, kRun);
        t.registry.setString(platform::HKEY_CURRENT_USER, kRun, "Mine", "mine.exe");
        // A zero grantableAccess makes opening the keys fail, which the output reports as refused.
        if (refused) t.registry.grantableAccess = 0;

        fakes::FakeToolkit toolkit;
        forms::mForm1 form{t.program, toolkit, [] {}};
        // Clicking Command1 fills List2. Its items, converted to UTF-8 one per line, must equal
        // the text mode's whole output in both the readable and the refused run.
        toolkit.windows.at("mForm1")->click("Command1");
        std::string pageLines;
        for (const auto& item : toolkit.windows.at("mForm1")->get<fakes::FakeListBox>("List2").items) {
            pageLines += text::cp1252ToUtf8(item) + "\n";
        }
        const Outcome text = run(t, {"--autoruns"});
        EXPECT_EQ(text.status, refused ? 3 : 0);
        EXPECT_EQ(text.out, pageLines);
        // When refused, both the form and the command stop after the heading line and the command
        // exits with 3. JSON then says "complete": false and names the refused key.
        EXPECT_TRUE(holds(text.out, refused ? "|--Loaded in RUN--|\n" : "Caf\xc3\xa9 (C:\\menu \xe2\x82\xac.exe)\n"));

        const Outcome json = run(t, {"--autoruns", "--format", "json"});
        EXPECT_EQ(json.status, refused ? 3 : 0);
        if (refused) {
            EXPECT_TRUE(holds(json.out, "\"complete\": false")) << json.out;
            EXPECT_TRUE(holds(json.out,
                              "{\"kind\": \"refused\", \"hive\": \"HKEY_LOCAL_MACHINE\", \"key\": "
                              "\"Software\\\\Microsoft\\\\Windows\\\\CurrentVersion\\\\Run\", \"error\": 5}"))
                << json.out;
        } else {
            EXPECT_TRUE(holds(json.out,
                              "{\"kind\": \"value\", \"hive\": \"HKEY_LOCAL_MACHINE\", \"key\": "
                              "\"Software\\\\Microsoft\\\\Windows\\\\CurrentVersion\\\\Run\", \"name\": "
                              "\"Count\", \"type\": 4, \"data\": \"value_type=4\"}"))
                << json.out;
            // RunOnce was never added under HKCU, so it is listed as missing rather than left out.
            EXPECT_TRUE(holds(json.out,
                              "{\"kind\": \"missing\", \"hive\": \"HKEY_CURRENT_USER\", \"key\": "
                              "\"Software\\\\Microsoft\\\\Windows\\\\CurrentVersion\\\\RunOnce\"}"))
                << json.out;
        }
    }
}
