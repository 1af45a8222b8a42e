#pragma once

// The one way into the Windows headers. They define the registry and window constants as macros
// with the same names the platform interfaces declare as constants, so the interfaces are read
// first; later includes of them are then no-ops. Code below uses the macros, whose values match.
#include "platform/Desktop.h"
#include "platform/FileSystem.h"
#include "platform/Media.h"
#include "platform/Registry.h"
#include "platform/Runtime.h"

#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

namespace korvalen::platform::win32 {

// Window handles are 32 bits wide on 64-bit Windows too (they must pass between 32- and 64-bit
// processes), so the interface's 32-bit value is the handle sign-extended back.
inline ::HWND toNative(platform::HWND window) {
    return reinterpret_cast<::HWND>(static_cast<std::intptr_t>(static_cast<std::int32_t>(window)));
}
inline platform::HWND fromNative(::HWND window) {
    return static_cast<platform::HWND>(reinterpret_cast<std::uintptr_t>(window));
}

}  // namespace korvalen::platform::win32
