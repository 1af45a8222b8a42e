#pragma once

#include "app/DeclaresMod.h"
#include "app/FileChannels.h"
#include "app/RandomGenerator.h"
#include "platform/Desktop.h"
#include "platform/Dialogs.h"
#include "platform/FileSystem.h"
#include "platform/Media.h"
#include "platform/ProfileWriter.h"
#include "platform/Registry.h"
#include "platform/Runtime.h"

namespace korvalen {

// The platform services the program runs on; main wires the real ones, tests the fakes.
struct Services {
    platform::Runtime& runtime;
    platform::EventLoop& events;
    platform::FileSystem& files;
    platform::ProfileWriter& profile;
    platform::Dialogs& dialogs;
    platform::Registry& registry;
    platform::Desktop& desktop;
    platform::Media& media;
};

// One run of the program: its services, module-level state, file channels and generator.
struct Program {
    explicit Program(const Services& s) : services(s), channels(s.files) {}
    Program(const Program&) = delete;
    Program& operator=(const Program&) = delete;

    Services services;
    DeclaresMod::State state;
    FileChannels channels;
    RandomGenerator random;

    void doEvents() { services.events.doEvents(); }
};

}  // namespace korvalen
