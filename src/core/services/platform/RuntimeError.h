#pragma once

#include <stdexcept>
#include <string>

namespace korvalen::platform {

// File errors carry the classic runtime's numbers, so that a caller can tell "not found" from
// "already open" from "access denied" without parsing text.
enum ErrorNumber : int {
    kBadFileNameOrNumber = 52,
    kFileNotFound = 53,
    kBadFileMode = 54,
    kFileAlreadyOpen = 55,
    kDiskFull = 61,
    kInputPastEnd = 62,
    kPermissionDenied = 70,
    kPathFileAccessError = 75,
    kPathNotFound = 76,
    kTypeMismatch = 13,
    kOverflow = 6,
};

// The classic runtime's text for an error number of the file services.
inline const char* runtimeErrorText(int number) {
    switch (number) {
        case kBadFileNameOrNumber: return "Bad file name or number";
        case kFileNotFound: return "File not found";
        case kBadFileMode: return "Bad file mode";
        case kDiskFull: return "Disk full";
        case kPermissionDenied: return "Permission denied";
        case kPathNotFound: return "Path not found";
        default: return "Path/File access error";
    }
}

class RuntimeError : public std::runtime_error {
public:
    RuntimeError(int number, const std::string& text) : std::runtime_error(text), number_(number) {}
    int number() const noexcept { return number_; }

private:
    int number_;
};

}  // namespace korvalen::platform
