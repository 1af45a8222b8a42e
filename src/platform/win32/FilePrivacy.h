#pragma once

#include <memory>
#include <string>

#include "platform/win32/Win32Api.h"

namespace korvalen::platform::win32 {

// An access list of its own (not inherited) that lets only one account in: what a file holding a
// secret gets, the counterpart of mode 0600.
class PrivateAccess {
public:
    // For the account this process runs as; empty when its token cannot be read.
    static std::unique_ptr<PrivateAccess> forCurrentUser();

    // Security attributes that create a file with this access list.
    SECURITY_ATTRIBUTES* attributes() { return &attributes_; }
    // Puts the access list on an open file (opened with WRITE_DAC).
    bool applyTo(HANDLE file);

private:
    PrivateAccess() = default;
    bool finish();

    std::unique_ptr<unsigned char[]> acl_;
    SECURITY_DESCRIPTOR descriptor_{};
    SECURITY_ATTRIBUTES attributes_{};
};

}  // namespace korvalen::platform::win32
