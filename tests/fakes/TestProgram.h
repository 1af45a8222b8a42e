#pragma once

#include "app/Program.h"
#include "fakes/FakeDesktop.h"
#include "fakes/FakeDialogs.h"
#include "fakes/FakeFileSystem.h"
#include "fakes/FakeMedia.h"
#include "fakes/FakeRegistry.h"
#include "fakes/FakeRuntime.h"
#include "platform/ProfileWriterOverFiles.h"

namespace korvalen::fakes {

// A Program wired to fakes; the profile writer is the real one, over the fake file system.
struct TestProgram {
    FakeRuntime runtime;
    FakeEventLoop events;
    FakeFileSystem files;
    platform::ProfileWriterOverFiles profile{files};
    FakeDialogs dialogs;
    FakeRegistry registry;
    FakeDesktop desktop;
    FakeMedia media;
    Program program{Services{runtime, events, files, profile, dialogs, registry, desktop, media}};

    TestProgram() { files.addFolder(runtime.appPath); }
};

}  // namespace korvalen::fakes
