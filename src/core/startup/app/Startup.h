#pragma once

#include "app/GateView.h"
#include "app/Program.h"

namespace korvalen {

// The gate's load handler: works out the application folder and the data files' paths, makes sure
// the password file and the integrity database exist, and loads the database. Runs before the gate
// is shown. Throws RuntimeError when a data file cannot be set up, DataFileRefused when one's path
// holds a link.
void GateFormLoad(Program& program, GateView& gate);

// The gate's unload handler.
void GateFormUnload(Program& program);

}  // namespace korvalen
