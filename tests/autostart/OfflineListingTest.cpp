/*
 * Runs the full autostart listing against a fixture Windows installation read offline. The
 * registry comes from the binary hive files SOFTWARE, a user's NTUSER.DAT and SYSTEM, and the
 * installation's folders are mapped as drive C:. A Program is built from test fakes except for
 * that registry and file system, and ListFullAutostart is called with a pugixml parser. Every
 * entry is flattened to a "place (view): name -> image state" line. The test then checks that each
 * expected line is present, that exactly two items are unreadable, and that no line comes from an
 * on-demand service or the control set not in use.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "autostart/FullAutostart.h"
#include "fakes/TestProgram.h"
#include "platform/linux/LinuxFileSystem.h"
#include "platform/linux/PugiXmlParser.h"
#include "platform/linux/WindowsEnvironment.h"
#include "platform/linux/registry/BinaryHiveRegistry.h"

namespace korvalen::autostart {
namespace {

namespace fs = std::filesystem;

// KORVALEN_WINDOWS_DATA comes from the build; its "install" folder stands for the root of drive
// C:.
const fs::path kInstall = fs::path(KORVALEN_WINDOWS_DATA) / "install";

// These words end each expected line, e.g. "... upd.exe not found".
std::string fileState(FileState f) {
    return f == FileState::Found ? "found" : f == FileState::NotFound ? "not found" : "unknown";
}

// The fixture installation as an offline audit reads it: its binary hives and its folders as C:.
TEST(OfflineListing, FindsEveryLocationOfTheFixtureInstallation) {
    const fs::path config = kInstall / "Windows" / "System32" / "config";
    // The arguments are SOFTWARE, then the user hive, then SYSTEM. The user hive backs HKCU, which
    // is why the HKCU lines resolve under C:\Users\Alice.
    platform::hive::BinaryHiveRegistry registry(config / "SOFTWARE", kInstall / "Users" / "Alice" / "NTUSER.DAT",
                                                config / "SYSTEM");
    const auto environment = platform::linux_env::WindowsEnvironment::withDriveC(kInstall);
    platform::linux_env::LinuxFileSystem files(environment);
    fakes::TestProgram t;
    // Only the registry and files here are real. The other services are members of t, which must
    // outlive program.
    Program program{Services{t.runtime, t.events, files, t.profile, t.dialogs, registry, t.desktop, t.media}};
    platform::linux_env::PugiXmlParser xml;
    std::vector<std::string> got;
    std::vector<std::string> unreadable;
    // Unreadable items are gathered apart from the entries. Every location must end Listed or
    // Missing, and its reason is printed otherwise.
    for (const auto& l : ListFullAutostart(program, xml).locations) {
        for (const auto& [name, reason] : l.unreadable) unreadable.push_back(l.place + ": " + name);
        EXPECT_TRUE(l.state == LocationState::Listed || l.state == LocationState::Missing) << l.place << l.reason;
        for (const auto& e : l.entries) {
            // Locations without a view, such as HKCU keys and folders, get no parenthesis. An
            // entry with an empty image yields two blanks, as in "Flags ->  unknown".
            got.push_back(l.place + (l.view.empty() ? "" : " (" + l.view + ")") + ": " + e.name + " -> " + e.image +
                          " " + fileState(e.file));
        }
    }
    const std::string cv = "Software\\Microsoft\\Windows\\CurrentVersion";
    const std::string nt = "Software\\Microsoft\\Windows NT\\CurrentVersion";
    // The trailing backslash lets each expected line append "Windows\..." or "Active Setup\..."
    // directly.
    const std::string wow = "HKLM\\Software\\Wow6432Node\\Microsoft\\";
    const std::string common = "C:\\ProgramData\\Microsoft\\Windows\\Start Menu\\Programs\\StartUp";
    const std::string alice = "C:\\Users\\Alice\\AppData\\Roaming\\Microsoft\\Windows\\Start Menu\\Programs\\Startup";
    const std::string oldUpdater = "C:\\Program Files\\Old Updater\\updater.exe";
    const std::string trayHelper = "C:\\Program Files\\Tray Helper\\trayhelper.exe";
    // The line stops where the file name begins, since both BootExecute images lie in System32.
    const std::string boot =
        "HKLM\\System\\ControlSet001\\Control\\Session Manager: BootExecute -> C:\\Windows\\System32\\";
    // Task names begin with a backslash, giving "Tasks: \Maintenance\...".
    const std::string tasks = "C:\\Windows\\System32\\Tasks: ";
    const std::string agentSetup = "{6C3B9F2A-1111-4C1D-9E2F-0A1B2C3D4E5F}";
    // Lines are checked only for membership, not order or count. Extra lines in got pass, and one
    // task may give several lines, as Nightly Backup does for its two actions.
    const std::vector<std::string> expected = {
        "HKLM\\" + cv + "\\Run (64-bit): Updater -> C:\\Program Files\\Updater\\upd.exe not found",
        "HKLM\\" + cv + "\\Run (64-bit): Expanded -> C:\\Windows\\expand.exe not found",
        "HKLM\\" + cv + "\\Run (64-bit): Flags ->  unknown",
        "HKLM\\" + cv + "\\RunOnceEx (64-bit): 0001\\Finish -> C:\\Program Files\\Agent\\agent.exe found",
        wow + "Windows\\CurrentVersion\\Run (32-bit): OldAgent -> C:\\Program Files (x86)\\Old\\old32.exe found",
        wow + "Windows\\CurrentVersion\\Run (32-bit): GoneAgent -> C:\\Program Files (x86)\\Gone\\gone32.exe not found",
        wow + "Windows\\CurrentVersion\\RunOnce (32-bit): Once32 -> C:\\Windows\\SysWOW64\\once32.exe not found",
        wow +
            "Windows\\CurrentVersion\\RunOnceEx (32-bit): 0001\\Step32 -> C:\\Windows\\SysWOW64\\step32.dll not found",
        "HKCU\\" + cv + "\\Run: AliceChat -> C:\\Users\\Alice\\AppData\\chat.exe not found",
        "HKCU\\" + cv + "\\RunOnceEx: 0001\\AliceStep -> C:\\Users\\Alice\\AppData\\Roaming\\tool.exe found",
        "HKLM\\" + cv + "\\Policies\\Explorer\\Run (64-bit): 1 -> C:\\ProgramData\\policy.exe not found",
        "HKCU\\" + cv + "\\Policies\\Explorer\\Run: 1 -> C:\\Users\\Alice\\AppData\\Local\\gone.exe not found",
        "HKLM\\" + nt + "\\Winlogon (64-bit): Shell -> C:\\Windows\\explorer.exe found",
        "HKLM\\" + nt + "\\Winlogon (64-bit): Userinit -> C:\\Windows\\system32\\userinit.exe found",
        "HKLM\\" + nt + "\\Windows (64-bit): AppInit_DLLs -> C:\\Windows\\System32\\hook.dll not found",
        wow + "Windows NT\\CurrentVersion\\Winlogon (32-bit): Shell -> C:\\Users\\Public\\shell32x.exe not found",
        wow +
            "Windows NT\\CurrentVersion\\Windows (32-bit): AppInit_DLLs -> C:\\Windows\\SysWOW64\\hook32.dll not found",
        "HKLM\\" + nt + "\\Image File Execution Options (64-bit): sethc.exe -> C:\\Windows\\System32\\cmd.exe found",
        wow +
            "Windows NT\\CurrentVersion\\Image File Execution Options (32-bit): utilman.exe -> C:\\Tools\\gone.exe "
            "not found",
        "HKLM\\Software\\Microsoft\\Active Setup\\Installed Components (64-bit): " + agentSetup +
            " -> C:\\Program Files\\Agent\\agent.exe found",
        wow +
            "Active Setup\\Installed Components (32-bit): {6C3B9F2A-2222-4C1D-9E2F-0A1B2C3D4E5F} -> "
            "C:\\Windows\\SysWOW64\\stub32.exe not found",
        "HKLM\\System\\ControlSet001\\Services: Agent -> C:\\Program Files\\Agent\\agent.exe found",
        "HKLM\\System\\ControlSet001\\Services: Disk -> C:\\Windows\\System32\\drivers\\disk.sys found",
        "HKLM\\System\\ControlSet001\\Services: GoneDrv -> C:\\Windows\\System32\\drivers\\gonedrv.sys not found",
        "HKLM\\System\\ControlSet001\\Services: NetSvc -> C:\\Windows\\System32\\netsvc.dll not found",
        boot + "autochk.exe found",
        boot + "native.exe not found",
        common + ": notes.cmd -> " + common + "\\notes.cmd found",
        alice + ": alice.cmd -> " + alice + "\\alice.cmd found",
        common + ": Old Updater.lnk -> C:\\Program Files\\Old Updater\\updater.exe not found",
        common + ": Sync Agent.lnk -> C:\\Program Files\\Sync Agent\\agent.exe found",
        alice + ": Tray Helper.lnk -> C:\\Program Files\\Tray Helper\\trayhelper.exe found",
        tasks + "\\Maintenance\\Boot Cleanup -> C:\\Windows\\System32\\cleanmgr.exe not found",
        tasks + "\\Maintenance\\Nightly Backup -> C:\\Windows\\System32\\robocopy.exe not found",
        tasks + "\\Maintenance\\Nightly Backup -> " + oldUpdater + " not found",
        tasks + "\\Updaters\\Tray Helper Logon -> " + trayHelper + " found",
    };
    // This comparison is exact and ordered: the damaged link in the common StartUp folder, then
    // the broken task.
    EXPECT_EQ(unreadable, (std::vector<std::string>{common + ": Damaged.lnk", tasks + "\\Broken\\Half Written"}));
    for (const auto& line : expected) {
        EXPECT_NE(std::find(got.begin(), got.end(), line), got.end()) << line;
    }
    // Services that start on demand, and those of a control set not in use, are not listed.
    for (const auto& line : got) {
        // No expected line contains "Manual", so any match is a listed on-demand service.
        EXPECT_EQ(line.find("Manual"), std::string::npos) << line;
        // "old32.exe" and "updater.exe" do not contain "old.exe", so any match is an entry from
        // the control set not in use.
        EXPECT_EQ(line.find("old.exe"), std::string::npos) << line;
    }
}

}  // namespace
}  // namespace korvalen::autostart
