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

    Action action = Action::Run;
    // Set together with Action::Error: one line saying what is wrong.
    std::string error;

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
