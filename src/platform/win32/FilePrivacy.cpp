/*
 * Builds a one-entry access list granting full file access to the process's user, and wraps it in
 * a protected security descriptor and security attributes, all held by the PrivateAccess object so
 * they live as long as it does.
 */
#include "platform/win32/FilePrivacy.h"

#include <aclapi.h>

#include <vector>

namespace korvalen::platform::win32 {

std::unique_ptr<PrivateAccess> PrivateAccess::forCurrentUser() {
    HANDLE token = nullptr;
    if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &token)) return nullptr;
    DWORD size = 0;
    ::GetTokenInformation(token, TokenUser, nullptr, 0, &size);
    std::vector<unsigned char> user(size);
    const bool read = size > 0 && ::GetTokenInformation(token, TokenUser, user.data(), size, &size);
    ::CloseHandle(token);
    if (!read) return nullptr;
    PSID sid = reinterpret_cast<TOKEN_USER*>(user.data())->User.Sid;

    std::unique_ptr<PrivateAccess> access(new PrivateAccess);
    // An ACL header plus one allowed entry, whose trailing SidStart DWORD is overlaid by the SID
    // itself, hence the subtraction.
    const DWORD aclSize = sizeof(ACL) + sizeof(ACCESS_ALLOWED_ACE) - sizeof(DWORD) + ::GetLengthSid(sid);
    access->acl_ = std::make_unique<unsigned char[]>(aclSize);
    auto* acl = reinterpret_cast<ACL*>(access->acl_.get());
    if (!::InitializeAcl(acl, aclSize, ACL_REVISION) ||
        !::AddAccessAllowedAce(acl, ACL_REVISION, FILE_ALL_ACCESS, sid) || !access->finish()) {
        return nullptr;
    }
    return access;
}

bool PrivateAccess::finish() {
    auto* acl = reinterpret_cast<ACL*>(acl_.get());
    if (!::InitializeSecurityDescriptor(&descriptor_, SECURITY_DESCRIPTOR_REVISION) ||
        !::SetSecurityDescriptorDacl(&descriptor_, TRUE, acl, FALSE) ||
        !::SetSecurityDescriptorControl(&descriptor_, SE_DACL_PROTECTED, SE_DACL_PROTECTED)) {
        return false;
    }
    attributes_.nLength = sizeof attributes_;
    attributes_.lpSecurityDescriptor = &descriptor_;
    attributes_.bInheritHandle = FALSE;
    return true;
}

bool PrivateAccess::applyTo(HANDLE file) {
    auto* acl = reinterpret_cast<ACL*>(acl_.get());
    return ::SetSecurityInfo(file, SE_FILE_OBJECT, DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION,
                             nullptr, nullptr, acl, nullptr) == ERROR_SUCCESS;
}

}  // namespace korvalen::platform::win32
