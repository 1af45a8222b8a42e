#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "platform/linux/WindowsEnvironment.h"

namespace korvalen::platform::linux_env {

// A Windows installation on a mounted disk, as an offline audit reads it. Only read: nothing is
// ever written under its root.
struct WindowsInstallation {
    std::filesystem::path root;  // canonical
    WindowsEnvironment environment = WindowsEnvironment::withDriveC(root);
    std::filesystem::path softwareHive;
    std::string user;  // the profile folder's name; empty when the installation has no profile
    std::filesystem::path userHive;
    std::filesystem::path systemHive;  // empty when the installation has no SYSTEM hive file
};

// The user profiles under Users: real folders holding NTUSER.DAT, sorted, without Default, Public
// and the links "Default User" and "All Users".
std::vector<std::string> userProfiles(const WindowsEnvironment& environment);

// Checks the root and picks the user: `user` (without regard to letter case), else the only
// profile, else the one whose NTUSER.DAT changed last. The error is one line for the user.
std::variant<WindowsInstallation, std::string> findWindowsInstallation(const std::string& root,
                                                                       const std::optional<std::string>& user);

// The integrity database's file name for an installation: by its MachineGuid when it has a
// well-formed one, else by its root's path, so that two installations never share records.
std::string auditIntegrityFileName(const std::optional<std::string>& machineGuid, const std::filesystem::path& root);

}  // namespace korvalen::platform::linux_env
