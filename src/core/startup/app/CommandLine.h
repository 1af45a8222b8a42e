#pragma once

#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace korvalen {

// What the user asked for on the command line. Read before the toolkit starts, so --help,
// --version and a mistake are answered without a display. No option touches the password gate.
struct CommandLine {
    enum class Action { Run, Help, Version, Error };
    // The windows, or one of the modes that run without them: the integrity check of some
    // families (--check) and the auto-start listing (--autoruns).
    enum class Mode { Windows, Check, Autoruns };
    enum class Format { Text, Json };

    Action action = Action::Run;
    // Set together with Action::Error: one line saying what is wrong.
    std::string error;

    Mode mode = Mode::Windows;
    // The families --check names ("dll", "drv", "386-sys", "ocx"), each once, in the order given;
    // empty for all four.
    std::vector<std::string> families;
    Format format = Format::Text;
    // --autoruns --all: every location Windows starts programs from, after the seven keys.
    bool all = false;
    // --compare: a saved `--autoruns --all --format json` to print the differences against.
    std::optional<std::string> compare;

    // The offline audit: a Windows installation mounted read-only, and whose hive to read from it.
    std::optional<std::string> windowsRoot;
    std::optional<std::string> windowsUser;

    // The program name, then whatever followed "--": handed to the toolkit untouched.
    std::vector<std::string> toolkitArguments;

    static CommandLine parse(int argc, const char* const* argv);

    // Prints the help, the version, or the error with a pointer to --help; returns the exit status when the
    // program should stop there, nothing when it should start.
    std::optional<int> answer(std::ostream& out, std::ostream& err) const;
};

std::string usageText();

// The integrity families --check knows, in the order the page's buttons show them.
const std::vector<std::string>& checkFamilies();
std::string versionText();

// A writable argc/argv pair for the toolkit, alive as long as this object.
class ToolkitArgv {
public:
    explicit ToolkitArgv(std::vector<std::string> arguments);
    ToolkitArgv(const ToolkitArgv&) = delete;
    ToolkitArgv& operator=(const ToolkitArgv&) = delete;

    int& argc() { return count_; }
    char** argv() { return pointers_.data(); }

private:
    std::vector<std::string> storage_;
    std::vector<char*> pointers_;
    int count_ = 0;
};

}  // namespace korvalen
