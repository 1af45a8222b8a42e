#include "platform/win32/Win32Runtime.h"

#include "platform/win32/Win32Api.h"

#include <shlobj.h>

#include <vector>

#include "platform/win32/DataLocation.h"

namespace korvalen::platform::win32 {

namespace {

std::string shellFolder(int csidl) {
    char path[MAX_PATH] = {};
    if (::SHGetFolderPathA(nullptr, csidl, nullptr, SHGFP_TYPE_CURRENT, path) != S_OK) return {};
    return path;
}

}  // namespace

std::string Win32Runtime::applicationPath() {
    // A path longer than the buffer comes back cut and with ERROR_INSUFFICIENT_BUFFER: grow and retry.
    std::vector<char> buffer(MAX_PATH);
    for (;;) {
        const DWORD n = ::GetModuleFileNameA(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
        if (n == 0) return {};
        if (n < buffer.size()) {
            std::string path(buffer.data(), n);
            const auto slash = path.find_last_of("\\/");
            return slash == std::string::npos ? std::string() : path.substr(0, slash);
        }
        if (buffer.size() >= 32768) return {};
        buffer.resize(buffer.size() * 2);
    }
}

std::string Win32Runtime::dataPath() {
    const std::string executableFolder = applicationPath();
    const std::vector<std::string> programFolders = {shellFolder(CSIDL_PROGRAM_FILES),
                                                     shellFolder(CSIDL_PROGRAM_FILESX86)};
    std::string folder = dataFolderFor(executableFolder, programFolders, shellFolder(CSIDL_LOCAL_APPDATA));
    // The installed copy's folder may not exist yet; the data files cannot be made without it.
    if (folder != executableFolder) ::CreateDirectoryA(folder.c_str(), nullptr);
    return folder;
}

double Win32Runtime::timer() {
    SYSTEMTIME now{};
    ::GetLocalTime(&now);
    return now.wHour * 3600.0 + now.wMinute * 60.0 + now.wSecond + now.wMilliseconds / 1000.0;
}

std::string Win32Runtime::setting(const std::string& name) {
    std::string value(256, '\0');
    for (;;) {
        ::SetLastError(ERROR_SUCCESS);
        const DWORD n = ::GetEnvironmentVariableA(name.c_str(), value.data(), static_cast<DWORD>(value.size()));
        if (n == 0) return {};
        // Too small: n is the size needed, with the NUL.
        if (n < value.size()) {
            value.resize(n);
            return value;
        }
        value.resize(n);
    }
}

}  // namespace korvalen::platform::win32
