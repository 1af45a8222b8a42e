/*
 * Passes media control command strings, their error texts and short-path lookups through to the
 * system calls of the same names. The wrappers only adjust arguments: a null buffer is given a
 * length of zero, and a zero callback becomes a null native window.
 */
#include "platform/win32/Win32Media.h"

#include "platform/win32/Win32Api.h"

#include <mmsystem.h>

namespace korvalen::platform::win32 {

std::uint32_t Win32Media::mciSendStringA(const std::string& command, char* returnString, std::uint32_t returnLength,
                                         HWND callback) {
    // The native callback handle comes from toNative; zero means no window is notified.
    return ::mciSendStringA(command.c_str(), returnString, returnString != nullptr ? returnLength : 0,
                            callback != 0 ? toNative(callback) : nullptr);
}

bool Win32Media::mciGetErrorStringA(std::uint32_t error, char* buffer, std::uint32_t length) {
    // A missing or empty buffer is refused here, before the native call.
    if (buffer == nullptr || length == 0) return false;
    return ::mciGetErrorStringA(error, buffer, length) != FALSE;
}

std::uint32_t Win32Media::GetShortPathNameA(const std::string& longPath, char* shortPath, std::uint32_t bufferLength) {
    return ::GetShortPathNameA(longPath.c_str(), shortPath, shortPath != nullptr ? bufferLength : 0);
}

}  // namespace korvalen::platform::win32
