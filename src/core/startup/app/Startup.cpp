/*
 * Runs the gate's load steps in a fixed order: the paths first, then the data-file checks, then
 * the password and integrity files. On unload it releases the password file.
 */
#include "app/Startup.h"

#include "app/DataFiles.h"
#include "app/PasswordFile.h"
#include "integrity/IntegrityBuild.h"
#include "integrity/IntegrityDatabase.h"

namespace korvalen {

void GateFormLoad(Program& program, GateView& gate) {
    auto& state = program.state;
    state.AppPath = program.services.runtime.dataPath();
    // AppPath always ends in a backslash before the file names are appended.
    if (state.AppPath.empty() || state.AppPath.back() != '\\') state.AppPath += '\\';
    state.PasswordFile = state.AppPath + "Korvalen.dat";
    state.IntegrityFile = state.AppPath + state.IntegrityFileName;

    PrepareDataFiles(program);
    FuncMod::OpenPasswordFile(program);
    OpenIntegrityFile(program, gate);
    LoadIntegrityFile(program, state.IntegrityFile);
}

void GateFormUnload(Program& program) { program.channels.close(Channel::PasswordHold); }

}  // namespace korvalen
