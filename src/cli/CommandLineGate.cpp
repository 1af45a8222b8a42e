/*
 * Performs the windowless start-up and the password check for command-line modes. The gate's load
 * handler runs first, then one line is read from the console, converted to Windows-1252 where
 * possible, and compared with the stored password. Every failure path reports on standard error or
 * through a message box, releases what it opened, and returns kCouldNotRun.
 */
#include "cli/CommandLineGate.h"

#include "app/DataFiles.h"
#include "app/GateView.h"
#include "app/PasswordFile.h"
#include "app/Startup.h"
#include "cli/ExitStatus.h"
#include "platform/RuntimeError.h"
#include "text/Cp1252.h"

namespace korvalen::cli {
namespace {

// The gate is never shown, so what start-up tells it goes nowhere.
class NoGateView : public GateView {
public:
    void setCaption(const std::string&) override {}
    void setEnterEnabled(bool) override {}
};

// Returns nothing when the data files are ready. Either caught error closes every channel and
// yields kCouldNotRun; a DataFileRefused is reported through a message box, any other runtime
// error on standard error with the application path.
std::optional<int> loadDataFiles(Program& program, platform::Console& console) {
    NoGateView gate;
    try {
        GateFormLoad(program, gate);
        return std::nullopt;
    } catch (const DataFileRefused& e) {
        program.services.dialogs.msgBox(e.what(), platform::MsgBoxButtons::Ok);
    } catch (const platform::RuntimeError& e) {
        console.writeErr(text::cp1252ToUtf8("korvalen: cannot set up the data files in " +
                                            program.services.runtime.pathForUser(program.state.AppPath) + " (" +
                                            e.what() + ")\n"));
    }
    program.channels.closeAll();
    return kCouldNotRun;
}

// A terminal or a file in UTF-8 gives UTF-8; a line that is not UTF-8 is taken as the program's
// own Windows-1252.
std::string asProgramText(const std::string& line) {
    auto converted = text::utf8ToCp1252Exact(line);
    // When the exact conversion gives nothing, the bytes are kept as they are and taken as
    // Windows-1252.
    return converted ? *converted : line;
}

}  // namespace

std::optional<int> PassCommandLineGate(Program& program, platform::Console& console) {
    if (const auto status = loadDataFiles(program, console)) return status;
    // On a terminal the password is read without echo; otherwise the first line of standard input
    // is used.
    const auto line = console.inputIsTerminal() ? console.readHiddenLine("Password: ") : console.readLine();
    if (!line) {
        console.writeErr("korvalen: no password was given on standard input\n");
        GateFormUnload(program);
        return kCouldNotRun;
    }
    auto& entered = program.state.EnteredPassword;
    entered = asProgramText(*line);
    std::string stored;
    try {
        stored = FuncMod::GetStoredPassword(program);
    } catch (const platform::RuntimeError&) {
        program.services.dialogs.msgBox("Korvalen could not read its password file.  Please try again.",
                                        platform::MsgBoxButtons::Ok);
        GateFormUnload(program);
        return kCouldNotRun;
    }
    // The comparison is byte for byte, so case and any trailing characters count. On a mismatch
    // the entered password is cleared before the gate unloads.
    if (entered != stored) {
        program.services.dialogs.msgBox("Password is incorrect.  Please try again", platform::MsgBoxButtons::Ok);
        entered.clear();
        GateFormUnload(program);
        return kCouldNotRun;
    }
    return std::nullopt;
}

}  // namespace korvalen::cli
