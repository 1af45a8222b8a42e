/*
 * Checks ListAutostartWith, which walks a fixed, ordered list of autostart places over a fake
 * registry and file system. The places are Run keys, Winlogon, debuggers, Active Setup, services,
 * boot execute, startup folders and scheduled tasks. It reports each place's state and entries and
 * the items it could not read. Shortcut and task files go through readers passed in, here
 * fakeReaders over a pipe-separated format, so no real file format is involved. The tests cover
 * ordering, 32-bit and 64-bit registry views, control set choice, failures that do not stop the
 * listing, and closing every opened key.
 */
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "autostart/AutostartListing.h"
#include "fakes/TestProgram.h"

namespace korvalen::autostart {
namespace {

using platform::HKEY_CURRENT_USER;
using platform::HKEY_LOCAL_MACHINE;

const std::string kCv = "Software\\Microsoft\\Windows\\CurrentVersion";
const std::string kNt = "Software\\Microsoft\\Windows NT\\CurrentVersion";
// ControlSet002 matches the Select value of 2 set in ReadsWhatEachLocationHolds.
const std::string kSet = "System\\ControlSet002";

// Splits on '|' and keeps empty fields, so the result always has at least one: "" gives {""} and
// "a||b" gives {"a", "", "b"}.
std::vector<std::string> fields(const std::string& s) {
    std::vector<std::string> out(1);
    for (const char c : s) {
        if (c == '|') out.emplace_back();
        else out.back() += c;
    }
    return out;
}

// Readers of a made-up format: "LINK|target|arguments" and "TASK|enabled|triggers|command|arguments"
// (a command "{...}" is a COM handler's class, its arguments the handler's data).
FileReaders fakeReaders() {
    // The link reader needs exactly three fields starting "LINK". On failure it fills reason,
    // which the report keeps under unreadable.
    return {[](std::string_view bytes, std::string* reason) -> std::optional<ShellLinkTarget> {
                const auto f = fields(std::string(bytes));
                if (f.size() != 3 || f[0] != "LINK") {
                    *reason = "not a shell link";
                    return std::nullopt;
                }
                return ShellLinkTarget{f[1], f[2], {}};
            },
            [](std::string_view bytes, std::string* reason) -> std::optional<ScheduledTask> {
                // Needs at least three fields starting "TASK". enabled is true only for "1", and
                // the triggers are split on commas. Actions come in pairs from index 3, and k + 1
                // < size drops an unpaired last field, so "TASK|1|idle" has no actions.
                const auto f = fields(std::string(bytes));
                if (f.size() < 3 || f[0] != "TASK") {
                    *reason = "not a task";
                    return std::nullopt;
                }
                ScheduledTask task;
                task.enabled = f[1] == "1";
                std::stringstream triggers(f[2]);
                for (std::string t; std::getline(triggers, t, ',');) task.triggers.push_back(t);
                for (std::size_t k = 3; k + 1 < f.size(); k += 2) {
                    // A class id stands for a COM handler.
                    if (f[k].starts_with('{')) {
                        // Slot order is program, arguments, class id: a handler leaves the program
                        // empty, and a program leaves the class id empty.
                        task.actions.push_back({{}, f[k + 1], f[k]});
                    } else {
                        task.actions.push_back({f[k], f[k + 1], {}});
                    }
                }
                return task;
            }};
}

class AutostartListing : public ::testing::Test {
protected:
    // SystemRoot resolves bare names and %SystemRoot%. AppData places the user's startup folder
    // and expands %AppData%. The "MZ" files are the images expected to be found, and the common
    // Startup and Tasks folders exist so they are not reported missing.
    void SetUp() override {
        reg.setString(HKEY_LOCAL_MACHINE, kNt, "SystemRoot", "C:\\Windows");
        reg.setString(HKEY_CURRENT_USER, kCv + "\\Explorer\\Shell Folders", "AppData",
                      "C:\\Users\\ann\\AppData\\Roaming");
        files.addFile("C:\\Windows\\explorer.exe", "MZ");
        files.addFile("C:\\Windows\\System32\\userinit.exe", "MZ");
        files.addFile("C:\\Windows\\System32\\svchost.exe", "MZ");
        files.addFile("C:\\Windows\\System32\\autochk.exe", "MZ");
        files.addFile("C:\\Program Files\\Agent\\agent.exe", "MZ");
        files.addFolder("C:\\ProgramData\\Microsoft\\Windows\\Start Menu\\Programs\\StartUp");
        files.addFolder("C:\\Windows\\System32\\Tasks");
    }

    // The presence of the Wow6432Node key is what makes the listing add the 32-bit views.
    void make64Bit() { reg.addKey(HKEY_LOCAL_MACHINE, "Software\\Wow6432Node"); }

    AutostartReport list() { return ListAutostartWith(test.program, fakeReaders()); }

    // On a miss it records a failure and returns a static empty location, so the caller's checks
    // still run.
    static const AutostartLocation& at(const AutostartReport& report, const std::string& place,
                                       const std::string& view = "") {
        for (const auto& l : report.locations) {
            if (l.place == place && l.view == view) return l;
        }
        ADD_FAILURE() << "no location " << place << " (" << view << ")";
        static const AutostartLocation none;
        return none;
    }

    // Each entry becomes "name = command -> image state", followed by one " [key: value]" per
    // detail in order.
    static std::vector<std::string> lines(const AutostartLocation& l) {
        std::vector<std::string> out;
        for (const auto& e : l.entries) {
            std::string line = e.name;
            line.append(" = ").append(e.command).append(" -> ").append(e.image).append(" ");
            line += e.file == FileState::Found ? "found" : e.file == FileState::NotFound ? "not found" : "unknown";
            for (const auto& [k, v] : e.details) line.append(" [").append(k).append(": ").append(v).append("]");
            out.push_back(line);
        }
        return out;
    }

    fakes::TestProgram test;
    fakes::FakeRegistry& reg = test.registry;
    fakes::FakeFileSystem& files = test.files;
};

TEST_F(AutostartListing, ListsEveryLocationInOrderWithBothViewsOnA64BitWindows) {
    make64Bit();
    const auto report = list();
    std::vector<std::string> got;
    for (const auto& l : report.locations)
        got.push_back(l.group + ": " + l.place + (l.view.empty() ? "" : " (" + l.view + ")"));
    // The place names use short hive prefixes and the 64-bit path; the 32-bit view goes through
    // Wow6432Node.
    const std::string lm = "HKLM\\" + kCv;
    const std::string wow = "HKLM\\Software\\Wow6432Node\\Microsoft\\Windows\\CurrentVersion";
    const std::string lnt = "HKLM\\" + kNt;
    const std::string wownt = "HKLM\\Software\\Wow6432Node\\Microsoft\\Windows NT\\CurrentVersion";
    // The policies Run key, services, boot execute and the folders have no 32-bit view. Without a
    // Select key the control set is ControlSet001, and the user's startup folder is built from
    // AppData.
    const std::vector<std::string> expected = {
        "Run keys: " + lm + "\\Run (64-bit)",
        "Run keys: " + lm + "\\RunOnce (64-bit)",
        "Run keys: " + lm + "\\RunOnceEx (64-bit)",
        "Run keys: " + wow + "\\Run (32-bit)",
        "Run keys: " + wow + "\\RunOnce (32-bit)",
        "Run keys: " + wow + "\\RunOnceEx (32-bit)",
        "Run keys: HKCU\\" + kCv + "\\Run",
        "Run keys: HKCU\\" + kCv + "\\RunOnce",
        "Run keys: HKCU\\" + kCv + "\\RunOnceEx",
        "Run keys: " + lm + "\\Policies\\Explorer\\Run (64-bit)",
        "Run keys: HKCU\\" + kCv + "\\Policies\\Explorer\\Run",
        "Winlogon: " + lnt + "\\Winlogon (64-bit)",
        "Winlogon: " + lnt + "\\Windows (64-bit)",
        "Winlogon: " + wownt + "\\Winlogon (32-bit)",
        "Winlogon: " + wownt + "\\Windows (32-bit)",
        "Debuggers: " + lnt + "\\Image File Execution Options (64-bit)",
        "Debuggers: " + wownt + "\\Image File Execution Options (32-bit)",
        "Active Setup: HKLM\\Software\\Microsoft\\Active Setup\\Installed Components (64-bit)",
        "Active Setup: HKLM\\Software\\Wow6432Node\\Microsoft\\Active Setup\\Installed Components (32-bit)",
        "Services: HKLM\\System\\ControlSet001\\Services",
        "Boot execute: HKLM\\System\\ControlSet001\\Control\\Session Manager",
        "Startup folders: C:\\ProgramData\\Microsoft\\Windows\\Start Menu\\Programs\\StartUp",
        "Startup folders: C:\\Users\\ann\\AppData\\Roaming\\Microsoft\\Windows\\Start Menu\\Programs\\Startup",
        "Scheduled tasks: C:\\Windows\\System32\\Tasks",
    };
    EXPECT_EQ(got, expected);
}

TEST_F(AutostartListing, ListsNo32BitViewOnA32BitWindows) {
    reg.setString(HKEY_LOCAL_MACHINE, kCv + "\\Run", "A", "a.exe");
    const auto report = list();
    for (const auto& l : report.locations) {
        EXPECT_EQ(l.view, "") << l.place;
        EXPECT_EQ(l.place.find("Wow6432Node"), std::string::npos) << l.place;
    }
    EXPECT_EQ(at(report, "HKLM\\" + kCv + "\\Run").entries.size(), 1u);
    // On a 32-bit system no registry call asks for the 32-bit view.
    for (const auto& c : reg.calls) EXPECT_EQ(c.access & platform::KEY_WOW64_32KEY, 0u) << c.argument;
}

TEST_F(AutostartListing, ReadsEachViewFromItsOwnKeys) {
    make64Bit();
    // A quoted command gives the quoted part as image. The unquoted one below gives the image up
    // to ".exe" even though the path has spaces.
    reg.setString(HKEY_LOCAL_MACHINE, kCv + "\\Run", "Agent", "\"C:\\Program Files\\Agent\\agent.exe\" /tray");
    reg.setString(HKEY_LOCAL_MACHINE, "Software\\Wow6432Node\\Microsoft\\Windows\\CurrentVersion\\Run", "Old",
                  "C:\\Program Files (x86)\\Old\\old.exe -q");
    // The image expands %AppData% from the Shell Folders value, while the command column keeps the
    // raw text.
    reg.setString(HKEY_CURRENT_USER, kCv + "\\Run", "Mine", "%AppData%\\mine.exe", platform::REG_EXPAND_SZ);
    const auto report = list();
    EXPECT_EQ(
        lines(at(report, "HKLM\\" + kCv + "\\Run", "64-bit")),
        std::vector<std::string>{
            "Agent = \"C:\\Program Files\\Agent\\agent.exe\" /tray -> C:\\Program Files\\Agent\\agent.exe found"});
    EXPECT_EQ(lines(at(report, "HKLM\\Software\\Wow6432Node\\Microsoft\\Windows\\CurrentVersion\\Run", "32-bit")),
              std::vector<std::string>{"Old = C:\\Program Files (x86)\\Old\\old.exe -q -> "
                                       "C:\\Program Files (x86)\\Old\\old.exe not found"});
    EXPECT_EQ(
        lines(at(report, "HKCU\\" + kCv + "\\Run")),
        std::vector<std::string>{"Mine = %AppData%\\mine.exe -> C:\\Users\\ann\\AppData\\Roaming\\mine.exe not found"});
    // Asked through the views, as Windows needs them asked.
    bool asked32 = false;
    for (const auto& c : reg.calls)
        asked32 |= c.function == "RegOpenKeyExA" && (c.access & platform::KEY_WOW64_32KEY) != 0;
    EXPECT_TRUE(asked32);
    // Every key opened while listing has been closed again.
    EXPECT_EQ(reg.openHandles(), 0u);
}

TEST_F(AutostartListing, ReadsWhatEachLocationHolds) {
    // The subkey's unnamed value is not listed, while the named value shows as "0001\\Step". In
    // the "||dll|function|" form the DLL becomes the image, and a bare name is not resolved, so
    // its state is unknown.
    reg.setString(HKEY_LOCAL_MACHINE, kCv + "\\RunOnceEx\\0001", "", "Title");
    reg.setString(HKEY_LOCAL_MACHINE, kCv + "\\RunOnceEx\\0001", "Step", "||shell32.dll|Go|");
    reg.setString(HKEY_LOCAL_MACHINE, kCv + "\\Policies\\Explorer\\Run", "1", "C:\\pol.exe");
    // Userinit is split at commas into trimmed items, and the empty item after the last comma
    // gives no entry.
    reg.setString(HKEY_LOCAL_MACHINE, kNt + "\\Winlogon", "Userinit",
                  "C:\\Windows\\system32\\userinit.exe, C:\\evil.exe,");
    reg.setString(HKEY_LOCAL_MACHINE, kNt + "\\Winlogon", "Shell", "explorer.exe");
    // Only known Winlogon values are listed, so "Other" is skipped.
    reg.setString(HKEY_LOCAL_MACHINE, kNt + "\\Winlogon", "Other", "not listed");
    // AppInit_DLLs is split at spaces, and each part carries the LoadAppInit_DLLs value as a
    // detail. An empty Load gives no entry.
    reg.setString(HKEY_LOCAL_MACHINE, kNt + "\\Windows", "AppInit_DLLs", "C:\\a.dll C:\\b.dll");
    reg.setDword(HKEY_LOCAL_MACHINE, kNt + "\\Windows", "LoadAppInit_DLLs", 1);
    reg.setString(HKEY_LOCAL_MACHINE, kNt + "\\Windows", "Load", "");
    reg.setString(HKEY_LOCAL_MACHINE, kNt + "\\Image File Execution Options\\sethc.exe", "Debugger", "cmd.exe");
    // A debugger key without a Debugger value is not listed.
    reg.addKey(HKEY_LOCAL_MACHINE, kNt + "\\Image File Execution Options\\plain.exe");
    reg.setString(HKEY_LOCAL_MACHINE, "Software\\Microsoft\\Active Setup\\Installed Components\\{X}", "StubPath",
                  "C:\\stub.exe /s");
    // Current = 2 selects ControlSet002, so the Stale service in ControlSet001 below is never
    // listed.
    reg.setDword(HKEY_LOCAL_MACHINE, "System\\Select", "Current", 2);
    const std::string services = kSet + "\\Services";
    // A relative ImagePath is resolved under SystemRoot.
    reg.setString(HKEY_LOCAL_MACHINE, services + "\\Disk", "ImagePath", "System32\\drivers\\disk.sys",
                  platform::REG_EXPAND_SZ);
    reg.setDword(HKEY_LOCAL_MACHINE, services + "\\Disk", "Type", 1);
    reg.setDword(HKEY_LOCAL_MACHINE, services + "\\Disk", "Start", 0);
    // Without an ImagePath, a type 1 service's image defaults to System32\\drivers\\<name>.sys and
    // its command is empty.
    reg.setDword(HKEY_LOCAL_MACHINE, services + "\\Nameless", "Type", 1);
    reg.setDword(HKEY_LOCAL_MACHINE, services + "\\Nameless", "Start", 1);
    // The Parameters ServiceDll becomes the image and a detail, while the svchost line stays as
    // the command.
    reg.setString(HKEY_LOCAL_MACHINE, services + "\\Host", "ImagePath",
                  "%SystemRoot%\\System32\\svchost.exe -k netsvcs", platform::REG_EXPAND_SZ);
    reg.setDword(HKEY_LOCAL_MACHINE, services + "\\Host", "Type", 32);
    reg.setDword(HKEY_LOCAL_MACHINE, services + "\\Host", "Start", 2);
    reg.setString(HKEY_LOCAL_MACHINE, services + "\\Host\\Parameters", "ServiceDll", "%SystemRoot%\\System32\\gone.dll",
                  platform::REG_EXPAND_SZ);
    // Start 3 is left out, while the services with Start 0, 1 and 2 are listed.
    reg.setString(HKEY_LOCAL_MACHINE, services + "\\OnDemand", "ImagePath", "C:\\x.exe");
    reg.setDword(HKEY_LOCAL_MACHINE, services + "\\OnDemand", "Start", 3);
    reg.setString(HKEY_LOCAL_MACHINE, "System\\ControlSet001\\Services\\Stale", "ImagePath", "C:\\stale.exe");
    reg.setDword(HKEY_LOCAL_MACHINE, "System\\ControlSet001\\Services\\Stale", "Start", 2);
    // The length is given because the literal holds NULs: 19 characters, a NUL, 13 characters,
    // then one NUL. "autocheck autochk *" is resolved to System32\\autochk.exe.
    const std::string multi("autocheck autochk *\0C:\\native.exe\0\0", 34);
    reg.setValue(HKEY_LOCAL_MACHINE, kSet + "\\Control\\Session Manager", "BootExecute", platform::REG_MULTI_SZ,
                 std::vector<std::uint8_t>(multi.begin(), multi.end()));

    const auto report = list();
    EXPECT_EQ(lines(at(report, "HKLM\\" + kCv + "\\RunOnceEx")),
              std::vector<std::string>{"0001\\Step = ||shell32.dll|Go| -> shell32.dll unknown"});
    EXPECT_EQ(lines(at(report, "HKLM\\" + kCv + "\\Policies\\Explorer\\Run")),
              std::vector<std::string>{"1 = C:\\pol.exe -> C:\\pol.exe not found"});
    EXPECT_EQ(lines(at(report, "HKLM\\" + kNt + "\\Winlogon")),
              (std::vector<std::string>{"Shell = explorer.exe -> C:\\Windows\\explorer.exe found",
                                        "Userinit = C:\\Windows\\system32\\userinit.exe -> "
                                        "C:\\Windows\\system32\\userinit.exe found",
                                        "Userinit = C:\\evil.exe -> C:\\evil.exe not found"}));
    EXPECT_EQ(lines(at(report, "HKLM\\" + kNt + "\\Windows")),
              (std::vector<std::string>{"AppInit_DLLs = C:\\a.dll -> C:\\a.dll not found [LoadAppInit_DLLs: 1]",
                                        "AppInit_DLLs = C:\\b.dll -> C:\\b.dll not found [LoadAppInit_DLLs: 1]"}));
    EXPECT_EQ(lines(at(report, "HKLM\\" + kNt + "\\Image File Execution Options")),
              std::vector<std::string>{"sethc.exe = cmd.exe -> cmd.exe unknown"});
    EXPECT_EQ(lines(at(report, "HKLM\\Software\\Microsoft\\Active Setup\\Installed Components")),
              std::vector<std::string>{"{X} = C:\\stub.exe /s -> C:\\stub.exe not found"});
    const auto& svc = at(report, "HKLM\\" + services);
    // The note stays empty when Select names a control set that exists.
    EXPECT_EQ(svc.note, "");
    EXPECT_EQ(lines(svc),
              (std::vector<std::string>{
                  "Disk = System32\\drivers\\disk.sys -> C:\\Windows\\System32\\drivers\\disk.sys not found [Type: 1] "
                  "[Start: 0]",
                  "Nameless =  -> C:\\Windows\\System32\\drivers\\Nameless.sys not found [Type: 1] [Start: 1]",
                  "Host = %SystemRoot%\\System32\\svchost.exe -k netsvcs -> C:\\Windows\\System32\\gone.dll not "
                  "found [Type: 32] [Start: 2] [ServiceDll: %SystemRoot%\\System32\\gone.dll]"}));
    EXPECT_EQ(lines(at(report, "HKLM\\" + kSet + "\\Control\\Session Manager")),
              (std::vector<std::string>{"BootExecute = autocheck autochk * -> C:\\Windows\\System32\\autochk.exe found",
                                        "BootExecute = C:\\native.exe -> C:\\native.exe not found"}));
}

// Without Select, CurrentControlSet is preferred to ControlSet001 once it exists, and the note
// says which set was used.
TEST_F(AutostartListing, FallsBackToTheCurrentControlSetThenTheFirstWhenSelectIsMissing) {
    reg.addKey(HKEY_LOCAL_MACHINE, "System\\ControlSet001\\Services");
    auto report = list();
    EXPECT_EQ(at(report, "HKLM\\System\\ControlSet001\\Services").note,
              "System\\Select names no control set: ControlSet001 is listed");
    reg.setDword(HKEY_LOCAL_MACHINE, "System\\CurrentControlSet\\Services\\S", "Start", 2);
    report = list();
    const auto& svc = at(report, "HKLM\\System\\CurrentControlSet\\Services");
    EXPECT_EQ(svc.note, "System\\Select names no control set: CurrentControlSet is listed");
    EXPECT_EQ(svc.entries.size(), 1u);
    // As in a Wine prefix: Select names a set that is not there.
    reg.setDword(HKEY_LOCAL_MACHINE, "System\\Select", "Current", 3);
    report = list();
    EXPECT_EQ(at(report, "HKLM\\System\\CurrentControlSet\\Services").note,
              "System\\Select names ControlSet003, which is not there: CurrentControlSet is listed");
}

TEST_F(AutostartListing, SaysWhichLocationsAreMissingRefusedOrDamagedAndGoesOn) {
    make64Bit();
    reg.setString(HKEY_LOCAL_MACHINE, kCv + "\\Run", "A", "a.exe");
    reg.setString(HKEY_LOCAL_MACHINE, kCv + "\\Run", "B", "b.exe");
    reg.setString(HKEY_LOCAL_MACHINE, kCv + "\\Run", "C", "c.exe");
    // Enumeration fails after two values, so the location is Damaged yet keeps those two entries.
    reg.damagedAfter["HKLM\\" + kCv + "\\Run"] = 2;
    reg.setString(HKEY_LOCAL_MACHINE, "Software\\Wow6432Node\\Microsoft\\Windows\\CurrentVersion\\Run", "X", "x.exe");
    // Access denied on open gives Refused, a reason mentioning an administrator and no entries.
    reg.openFailures["HKLM\\Software\\Wow6432Node\\Microsoft\\Windows\\CurrentVersion\\Run"] =
        platform::ERROR_ACCESS_DENIED;
    reg.setString(HKEY_LOCAL_MACHINE, kNt + "\\Winlogon", "Shell", "explorer.exe");
    // A corrupt key on open gives Damaged rather than Refused.
    reg.openFailures["HKLM\\" + kNt + "\\Winlogon"] = platform::ERROR_REGISTRY_CORRUPT;
    reg.setDword(HKEY_LOCAL_MACHINE, "System\\ControlSet001\\Services\\Locked", "Start", 2);
    reg.setDword(HKEY_LOCAL_MACHINE, "System\\ControlSet001\\Services\\Open", "Start", 2);
    // One service key that cannot be opened goes under unreadable by name, and the location stays
    // Listed with the others.
    reg.openFailures["HKLM\\System\\ControlSet001\\Services\\Locked"] = platform::ERROR_ACCESS_DENIED;
    reg.setString(HKEY_CURRENT_USER, kCv + "\\Run", "Mine", "mine.exe");
    const auto report = list();

    const auto& damaged = at(report, "HKLM\\" + kCv + "\\Run", "64-bit");
    EXPECT_EQ(damaged.state, LocationState::Damaged);
    EXPECT_EQ(damaged.entries.size(), 2u);
    EXPECT_NE(damaged.reason.find("damaged"), std::string::npos) << damaged.reason;
    const auto& refused = at(report, "HKLM\\Software\\Wow6432Node\\Microsoft\\Windows\\CurrentVersion\\Run", "32-bit");
    EXPECT_EQ(refused.state, LocationState::Refused);
    EXPECT_NE(refused.reason.find("administrator"), std::string::npos) << refused.reason;
    EXPECT_TRUE(refused.entries.empty());
    EXPECT_EQ(at(report, "HKLM\\" + kNt + "\\Winlogon", "64-bit").state, LocationState::Damaged);
    // A key that was never created is Missing.
    EXPECT_EQ(at(report, "HKLM\\" + kCv + "\\RunOnce", "64-bit").state, LocationState::Missing);
    const auto& svc = at(report, "HKLM\\System\\ControlSet001\\Services");
    EXPECT_EQ(svc.state, LocationState::Listed);
    ASSERT_EQ(svc.entries.size(), 1u);
    EXPECT_EQ(svc.entries[0].name, "Open");
    ASSERT_EQ(svc.unreadable.size(), 1u);
    EXPECT_EQ(svc.unreadable[0].first, "Locked");
    // What follows the failures is still listed.
    EXPECT_EQ(at(report, "HKCU\\" + kCv + "\\Run").entries.size(), 1u);
    EXPECT_EQ(reg.openHandles(), 0u);
}

TEST_F(AutostartListing, ListsTheStartupFoldersFilesAndLinks) {
    const std::string common = "C:\\ProgramData\\Microsoft\\Windows\\Start Menu\\Programs\\StartUp";
    // desktop.ini and the subfolder give no entries. A link shows its target and arguments, a
    // broken link goes under unreadable with the reader's reason, and any other file is its own
    // command.
    files.addFile(common + "\\desktop.ini", "[.ShellClassInfo]");
    files.addFile(common + "\\agent.lnk", "LINK|C:\\Program Files\\Agent\\agent.exe|/tray");
    files.addFile(common + "\\broken.lnk", "garbage");
    files.addFile(common + "\\run.bat", "@echo off");
    files.addFolder(common + "\\Sub");
    const auto report = list();
    const auto& l = at(report, common);
    // The note appears because the registry names no Common Startup folder, so the usual one is
    // used.
    EXPECT_EQ(l.note, "the usual folder: the registry names none");
    EXPECT_EQ(lines(l),
              (std::vector<std::string>{"agent.lnk = C:\\Program Files\\Agent\\agent.exe /tray -> "
                                        "C:\\Program Files\\Agent\\agent.exe found [Arguments: /tray]",
                                        "run.bat = " + common + "\\run.bat -> " + common + "\\run.bat found"}));
    EXPECT_EQ(l.unreadable, (std::vector<std::pair<std::string, std::string>>{{"broken.lnk", "not a shell link"}}));
    // The user's folder is named by the profile the registry gives; it is not there.
    const auto& mine =
        at(report, "C:\\Users\\ann\\AppData\\Roaming\\Microsoft\\Windows\\Start Menu\\Programs\\Startup");
    EXPECT_EQ(mine.state, LocationState::Missing);
}

TEST_F(AutostartListing, TakesTheStartupFoldersTheRegistryNames) {
    // The registry's folders replace the usual ones, and the trailing backslash is dropped from
    // the place name.
    reg.setString(HKEY_LOCAL_MACHINE, kCv + "\\Explorer\\Shell Folders", "Common Startup", "D:\\All\\Startup");
    reg.setString(HKEY_CURRENT_USER, kCv + "\\Explorer\\Shell Folders", "Startup", "D:\\Ann\\Startup\\");
    files.addFile("D:\\Ann\\Startup\\x.exe", "MZ");
    const auto report = list();
    EXPECT_EQ(at(report, "D:\\All\\Startup").state, LocationState::Missing);
    const auto& mine = at(report, "D:\\Ann\\Startup");
    EXPECT_EQ(mine.note, "");
    EXPECT_EQ(lines(mine),
              std::vector<std::string>{"x.exe = D:\\Ann\\Startup\\x.exe -> D:\\Ann\\Startup\\x.exe found"});
}

TEST_F(AutostartListing, SaysTheUsersFolderIsUnknownWithoutAProfile) {
    reg.removeValue(HKEY_CURRENT_USER, kCv + "\\Explorer\\Shell Folders", "AppData");
    const auto report = list();
    ASSERT_GE(report.locations.size(), 2u);
    // Second from the end, since the tasks folder is always listed last.
    const auto& mine = report.locations[report.locations.size() - 2];
    EXPECT_EQ(mine.group, "Startup folders");
    EXPECT_EQ(mine.state, LocationState::Missing);
    EXPECT_EQ(mine.note, "the user's profile folder is not named in the registry");
}

TEST_F(AutostartListing, ListsEachProgramActionOfEveryTaskBelowTheTasksFolder) {
    const std::string tasks = "C:\\Windows\\System32\\Tasks";
    // Tasks are found at any depth below the folder, named from it with a leading backslash, and
    // listed in name order. Each action is its own entry repeating the task's details. With
    // rundll32 the DLL taken from the arguments is the image.
    files.addFile(tasks + "\\Top", "TASK|1|logon|\"C:\\Program Files\\Agent\\agent.exe\"|");
    files.addFile(tasks + "\\Microsoft\\Windows\\Deep\\Two",
                  "TASK|0|boot,daily|%windir%\\System32\\rundll32.exe|gone.dll,Run|C:\\b.exe|-x");
    files.addFile(tasks + "\\Microsoft\\Bad", "<not xml");
    // A task with no actions gives no entries and is not counted as unreadable.
    files.addFile(tasks + "\\Microsoft\\ComOnly", "TASK|1|idle");
    const auto report = list();
    const auto& l = at(report, tasks);
    EXPECT_EQ(lines(l),
              (std::vector<std::string>{
                  "\\Microsoft\\Windows\\Deep\\Two = %windir%\\System32\\rundll32.exe gone.dll,Run -> gone.dll unknown "
                  "[Enabled: no] [Triggers: boot, daily] [Arguments: gone.dll,Run]",
                  "\\Microsoft\\Windows\\Deep\\Two = C:\\b.exe -x -> C:\\b.exe not found [Enabled: no] "
                  "[Triggers: boot, daily] [Arguments: -x]",
                  "\\Top = \"C:\\Program Files\\Agent\\agent.exe\" -> C:\\Program Files\\Agent\\agent.exe found "
                  "[Enabled: yes] [Triggers: logon] [Arguments: ]"}));
    EXPECT_EQ(l.unreadable, (std::vector<std::pair<std::string, std::string>>{{"\\Microsoft\\Bad", "not a task"}}));
}

// A COM handler's server is what the task starts: the user's registration of the class before the
// machine's, a DLL before a program; a class registered nowhere is said to be.
TEST_F(AutostartListing, ATaskOfComHandlersListsEachHandlersServer) {
    const std::string tasks = "C:\\Windows\\System32\\Tasks";
    const std::string classes = "Software\\Classes\\CLSID\\";
    reg.setString(HKEY_LOCAL_MACHINE, classes + "{A1}\\InprocServer32", "", "%SystemRoot%\\System32\\handler.dll");
    reg.setString(HKEY_LOCAL_MACHINE, classes + "{B2}\\InprocServer32", "", "C:\\Windows\\System32\\good.dll");
    reg.setString(HKEY_CURRENT_USER, classes + "{B2}\\InprocServer32", "", "C:\\Users\\ann\\evil.dll");
    reg.setString(HKEY_LOCAL_MACHINE, classes + "{C3}\\LocalServer32", "",
                  "\"C:\\Program Files\\Agent\\agent.exe\" -Embedding");
    files.addFile("C:\\Windows\\System32\\handler.dll", "MZ");
    // {A1} is the machine's expanded DLL, and {B2} takes the user's registration over the
    // machine's. {C3} is a program server whose quoted path is the image, and {D4} has an empty
    // image with a note that it is not registered.
    files.addFile(tasks + "\\Handlers", "TASK|1|logon|{A1}|$(Arg0)|{B2}||{C3}||{D4}|");
    const auto report = list();
    EXPECT_EQ(lines(at(report, tasks)),
              (std::vector<std::string>{
                  "\\Handlers = COM handler {A1} -> C:\\Windows\\System32\\handler.dll found [Enabled: yes] "
                  "[Triggers: logon] [Arguments: $(Arg0)] [Server: %SystemRoot%\\System32\\handler.dll]",
                  "\\Handlers = COM handler {B2} -> C:\\Users\\ann\\evil.dll not found [Enabled: yes] "
                  "[Triggers: logon] [Arguments: ] [Server: C:\\Users\\ann\\evil.dll]",
                  "\\Handlers = COM handler {C3} -> C:\\Program Files\\Agent\\agent.exe found [Enabled: yes] "
                  "[Triggers: logon] [Arguments: ] [Server: \"C:\\Program Files\\Agent\\agent.exe\" -Embedding]",
                  "\\Handlers = COM handler {D4} ->  unknown [Enabled: yes] [Triggers: logon] [Arguments: ] "
                  "[Server: the class is not registered]"}));
}

TEST_F(AutostartListing, AFolderThatCannotBeListedIsRefusedAndAMissingOneIsEmpty) {
    files.remove("C:\\Windows\\System32\\Tasks");
    files.makeUnreadable("C:\\ProgramData\\Microsoft\\Windows\\Start Menu\\Programs\\StartUp");
    const auto report = list();
    // A tasks folder that is gone is Missing, while an existing folder that cannot be read is
    // Refused.
    EXPECT_EQ(at(report, "C:\\Windows\\System32\\Tasks").state, LocationState::Missing);
    EXPECT_EQ(at(report, "C:\\ProgramData\\Microsoft\\Windows\\Start Menu\\Programs\\StartUp").state,
              LocationState::Refused);
}

}  // namespace
}  // namespace korvalen::autostart
