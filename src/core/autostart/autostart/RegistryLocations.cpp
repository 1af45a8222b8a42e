/*
 * Lists the registry places where Windows starts programs by itself, and turns each key read into
 * an AutostartLocation holding one entry per program found. ListRegistryLocations builds a Lister
 * over the shared context. Its all() walks, in the report's order, the Run keys, Winlogon,
 * debugger hooks and Active Setup, then services and boot-execute commands, appending locations to
 * out_. Each location is pushed first and filled afterwards, so a key that fails to open still
 * appears in the report with its state and reason. Every command goes through ResolveImage to find
 * the file it runs and that file's state.
 */
#include "autostart/RegistryLocations.h"

#include <cstdio>
#include <optional>
#include <string_view>

#include "autostart/ImageResolution.h"
#include "autostart/KeyReader.h"
#include "text/Text.h"

namespace korvalen::autostart {
namespace {

using namespace platform;

// These paths are relative to a root: placeOf adds the HKLM or HKCU prefix and, for the redirected
// view, the Wow6432Node step.
const std::string kCurrentVersion = "Software\\Microsoft\\Windows\\CurrentVersion";
const std::string kNtCurrentVersion = "Software\\Microsoft\\Windows NT\\CurrentVersion";
const std::string kActiveSetup = "Software\\Microsoft\\Active Setup\\Installed Components";

// Service start types that start without anyone asking: boot, system and automatic.
constexpr std::uint32_t kLastAutoStart = 2;
// Type bits of kernel and file system drivers.
constexpr std::uint32_t kDriverTypes = 0x3;

// One view a machine key is read through: the access mask handed to ReadKey, the label the report
// shows, and whether paths are shown under Wow6432Node.
struct View {
    std::uint32_t access;
    const char* label;
    bool redirected;  // the 32-bit view: HKLM\Software\... lies under HKLM\Software\Wow6432Node
};

// A 32-bit Windows gets a single unlabelled view. On a 64-bit one the 64-bit view comes first, and
// runKeys relies on that order when it takes front() for the policies key.
std::vector<View> machineViews(const WindowsFolders& folders) {
    if (!folders.is64Bit) return {{kView64, "", false}};
    return {{kView64, "64-bit", false}, {kView32, "32-bit", true}};
}

// The key's path as the report names it.
std::string placeOf(HKEY root, const std::string& path, const View& view) {
    std::string shown = path;
    if (view.redirected && text::findIgnoreCase(path, "Software\\") == 0) {
        shown = "Software\\Wow6432Node\\" + path.substr(9);
    }
    // Every caller here passes HKLM or HKCU, so any root that is not HKLM is shown as HKCU.
    return (root == HKEY_LOCAL_MACHINE ? "HKLM\\" : "HKCU\\") + shown;
}

// Names are compared without regard to case and the first match wins. The pointer stays valid only
// while `key` lives.
const RegValue* findValue(const KeyContent& key, std::string_view name) {
    for (const auto& v : key.values) {
        if (text::equalsIgnoreCase(v.name, name)) return &v;
    }
    return nullptr;
}

// Holds the context by reference and collects locations in out_. all() moves out_ away, so one
// Lister yields one listing.
class Lister {
public:
    explicit Lister(const ListingContext& context) : c_(context) {}

    // Each machine group loops over the views itself, so a group's 32-bit location follows its
    // 64-bit one.
    std::vector<AutostartLocation> all() {
        runKeys();
        for (const View& view : machineViews(c_.folders)) winlogon(view);
        for (const View& view : machineViews(c_.folders)) subkeyValues("Debuggers", kDebuggers, "Debugger", view);
        for (const View& view : machineViews(c_.folders)) subkeyValues("Active Setup", kActiveSetup, "StubPath", view);
        services();
        return std::move(out_);
    }

private:
    inline static const std::string kDebuggers = kNtCurrentVersion + "\\Image File Execution Options";

    // Starts a location over a key: false when the key could not be opened, the state saying why.
    AutostartLocation& location(const char* group, HKEY root, const std::string& path, const View& view) {
        // Every location starts as Listed with no entries. The returned reference holds only until
        // the next push_back, so each caller finishes one location before it starts another.
        out_.push_back({group, placeOf(root, path, view), view.label, LocationState::Listed, {}, {}, {}, {}});
        return out_.back();
    }

    // Maps the read onto the location's state. A missing key becomes Missing with no reason,
    // access denied becomes Refused, and any other open failure becomes Damaged. A listing that
    // broke part way is also marked Damaged but still returns true, so the values read before the
    // break are listed.
    static bool opened(AutostartLocation& at, const KeyContent& key) {
        if (key.status == ERROR_FILE_NOT_FOUND) {
            at.state = LocationState::Missing;
            return false;
        }
        if (key.status != ERROR_SUCCESS) {
            at.state = key.status == ERROR_ACCESS_DENIED ? LocationState::Refused : LocationState::Damaged;
            at.reason = KeyErrorText(key.status);
            return false;
        }
        if (key.listingError != ERROR_SUCCESS) {
            at.state = LocationState::Damaged;
            at.reason = "part of it cannot be read: " + KeyErrorText(key.listingError);
        }
        return true;
    }

    // The entry takes its image and file state from ResolveImage. `kind` tells ResolveImage how to
    // parse `command`, which is a full command line by default.
    AutostartEntry entry(std::string name, std::string command, CommandKind kind = CommandKind::CommandLine) const {
        const ResolvedImage image = ResolveImage(command, kind, c_.folders, c_.files);
        return {std::move(name), std::move(command), image.image, image.file, {}};
    }

    // A value of a key of commands: only a string is one Windows runs.
    AutostartEntry valueEntry(const std::string& name, const RegValue& v) const {
        // REG_SZ and REG_EXPAND_SZ commands are resolved. Any other type, such as a REG_DWORD, is
        // kept only as text, with no image and FileState::Unknown.
        if (v.type == REG_SZ || v.type == REG_EXPAND_SZ) return entry(name, ValueText(v));
        return {name, ValueText(v), {}, FileState::Unknown, {}};
    }

    // A subkey that cannot be read goes with the location's unreadable entries; nullopt then.
    std::optional<KeyContent> subkey(AutostartLocation& at, HKEY root, const std::string& path, const std::string& name,
                                     std::uint32_t access) const {
        // A subkey that is not found is dropped without a record. Other open failures go into
        // at.unreadable under the subkey's name; a partial listing is recorded there too, but the
        // subkey is still returned.
        KeyContent key = ReadKey(c_.registry, root, path + "\\" + name, access);
        if (key.status == ERROR_FILE_NOT_FOUND) return std::nullopt;
        if (key.status != ERROR_SUCCESS) {
            at.unreadable.emplace_back(name, KeyErrorText(key.status));
            return std::nullopt;
        }
        if (key.listingError != ERROR_SUCCESS) {
            at.unreadable.emplace_back(name, "part of it cannot be read: " + KeyErrorText(key.listingError));
        }
        return key;
    }

    void valuesOf(const char* group, HKEY root, const std::string& path, const View& view) {
        // Every value becomes an entry named after the value, including one with an empty name.
        AutostartLocation& at = location(group, root, path, view);
        const KeyContent key = ReadKey(c_.registry, root, path, view.access);
        if (!opened(at, key)) return;
        for (const auto& v : key.values) at.entries.push_back(valueEntry(v.name, v));
    }

    // RunOnceEx runs the values of its subkeys; a subkey's default value is its title.
    void runOnceEx(HKEY root, const View& view) {
        const std::string path = kCurrentVersion + "\\RunOnceEx";
        AutostartLocation& at = location("Run keys", root, path, view);
        const KeyContent key = ReadKey(c_.registry, root, path, view.access);
        if (!opened(at, key)) return;
        for (const auto& name : key.subkeys) {
            const auto sub = subkey(at, root, path, name, view.access);
            if (!sub) continue;
            for (const auto& v : sub->values) {
                // Values with empty names (the subkey's title) are left out; named ones are shown
                // as subkey\value.
                if (!v.name.empty()) at.entries.push_back(valueEntry(name + "\\" + v.name, v));
            }
        }
    }

    void runKeys() {
        // The user's hive is read once, through the 64-bit access mask, with no label and no
        // redirection.
        const View user{kView64, "", false};
        for (const View& view : machineViews(c_.folders)) {
            valuesOf("Run keys", HKEY_LOCAL_MACHINE, kCurrentVersion + "\\Run", view);
            valuesOf("Run keys", HKEY_LOCAL_MACHINE, kCurrentVersion + "\\RunOnce", view);
            runOnceEx(HKEY_LOCAL_MACHINE, view);
        }
        valuesOf("Run keys", HKEY_CURRENT_USER, kCurrentVersion + "\\Run", user);
        valuesOf("Run keys", HKEY_CURRENT_USER, kCurrentVersion + "\\RunOnce", user);
        runOnceEx(HKEY_CURRENT_USER, user);
        const std::string policies = kCurrentVersion + "\\Policies\\Explorer\\Run";
        // The machine's policies key is read in the first view only, which on a 64-bit Windows is
        // the 64-bit one.
        valuesOf("Run keys", HKEY_LOCAL_MACHINE, policies, machineViews(c_.folders).front());
        valuesOf("Run keys", HKEY_CURRENT_USER, policies, user);
    }

    // Shell and Userinit hold lists: "C:\Windows\system32\userinit.exe," runs each program named.
    void winlogon(const View& view) {
        {
            const std::string path = kNtCurrentVersion + "\\Winlogon";
            AutostartLocation& at = location("Winlogon", HKEY_LOCAL_MACHINE, path, view);
            const KeyContent key = ReadKey(c_.registry, HKEY_LOCAL_MACHINE, path, view.access);
            if (opened(at, key)) {
                // Each value is split on commas, so "userinit.exe,other.exe" gives two entries
                // under the same name. An absent value is skipped.
                for (const char* name : {"Shell", "Userinit", "Taskman"}) {
                    const RegValue* v = findValue(key, name);
                    if (v == nullptr) continue;
                    for (const auto& program : splitList(ValueText(*v), ","))
                        at.entries.push_back(entry(name, program));
                }
            }
        }
        // The Windows key is a separate location in the same group. It is read and reported even
        // when the Winlogon key could not be opened.
        const std::string path = kNtCurrentVersion + "\\Windows";
        AutostartLocation& at = location("Winlogon", HKEY_LOCAL_MACHINE, path, view);
        const KeyContent key = ReadKey(c_.registry, HKEY_LOCAL_MACHINE, path, view.access);
        if (!opened(at, key)) return;
        if (const RegValue* dlls = findValue(key, "AppInit_DLLs")) {
            const RegValue* load = findValue(key, "LoadAppInit_DLLs");
            // Each AppInit DLL carries the text of LoadAppInit_DLLs, or "absent", so the report
            // shows whether the list is switched on.
            const std::string loaded = load == nullptr ? "absent" : ValueText(*load);
            // The list splits on commas and blanks alike. Each DLL is resolved as a file path, not
            // as a command line.
            for (const auto& dll : splitList(ValueText(*dlls), ", ")) {
                AutostartEntry e = entry("AppInit_DLLs", dll, CommandKind::FilePath);
                e.details.emplace_back("LoadAppInit_DLLs", loaded);
                at.entries.push_back(std::move(e));
            }
        }
        for (const char* name : {"Load", "Run"}) {
            const RegValue* v = findValue(key, name);
            if (v == nullptr) continue;
            // Load and Run each hold one command line; an empty value gives no entry.
            if (const std::string command = ValueText(*v); !command.empty()) at.entries.push_back(entry(name, command));
        }
    }

    // Splits on any character in `separators`, trims each piece and drops empty pieces: "a.exe,,
    // b.exe," gives a.exe and b.exe. The loop runs while at <= size so the piece after the last
    // separator is taken; at = end + 1 then passes size and the loop stops.
    static std::vector<std::string> splitList(const std::string& list, const char* separators) {
        std::vector<std::string> out;
        std::size_t at = 0;
        while (at <= list.size()) {
            std::size_t end = list.find_first_of(separators, at);
            if (end == std::string::npos) end = list.size();
            std::string one = text::trimBlanks(list.substr(at, end - at));
            if (!one.empty()) out.push_back(std::move(one));
            at = end + 1;
        }
        return out;
    }

    // One entry for each subkey holding the value: debugger hooks, Active Setup's stubs.
    void subkeyValues(const char* group, const std::string& path, const char* valueName, const View& view) {
        // Subkeys that lack the value are skipped. Unreadable subkeys are recorded in
        // at.unreadable through subkey().
        AutostartLocation& at = location(group, HKEY_LOCAL_MACHINE, path, view);
        const KeyContent key = ReadKey(c_.registry, HKEY_LOCAL_MACHINE, path, view.access);
        if (!opened(at, key)) return;
        for (const auto& name : key.subkeys) {
            const auto sub = subkey(at, HKEY_LOCAL_MACHINE, path, name, view.access);
            if (!sub) continue;
            const RegValue* v = findValue(*sub, valueName);
            if (v == nullptr) continue;
            at.entries.push_back(valueEntry(name, *v));
        }
    }

    // The control set Windows starts with, and how it was chosen when Select does not say. Wine
    // names ControlSet001 there and keeps its services under CurrentControlSet alone.
    std::pair<std::string, std::string> controlSet() const {
        std::string named;
        if (const auto current = ReadValue(c_.registry, HKEY_LOCAL_MACHINE, "System\\Select", kView64, "Current")) {
            // A number from 1 to 999 fits the three-digit name: 1 gives ControlSet001 and 12 gives
            // ControlSet012. When that set exists it is returned with an empty note.
            if (const auto n = ValueNumber(*current); n && *n > 0 && *n < 1000) {
                char name[32];
                std::snprintf(name, sizeof name, "ControlSet%03u", static_cast<unsigned>(*n));
                named = name;
                if (KeyExists(c_.registry, HKEY_LOCAL_MACHINE, "System\\" + named, kView64)) {
                    return {"System\\" + named, {}};
                }
            }
        }
        const std::string why = named.empty() ? "System\\Select names no control set"
                                              : "System\\Select names " + named + ", which is not there";
        // The note says why the fallback was chosen. ControlSet001 is returned without checking
        // that it exists, so if it is absent the Services location reads as Missing.
        if (KeyExists(c_.registry, HKEY_LOCAL_MACHINE, "System\\CurrentControlSet", kView64)) {
            return {"System\\CurrentControlSet", why + ": CurrentControlSet is listed"};
        }
        return {"System\\ControlSet001", why + ": ControlSet001 is listed"};
    }

    void services() {
        const View machine{kView64, "", false};
        // The same note is set on both the Services and the Boot execute locations, and both are
        // read through the 64-bit view only.
        const auto [set, note] = controlSet();
        const std::string path = set + "\\Services";
        AutostartLocation& at = location("Services", HKEY_LOCAL_MACHINE, path, machine);
        at.note = note;
        const KeyContent key = ReadKey(c_.registry, HKEY_LOCAL_MACHINE, path, machine.access);
        if (opened(at, key)) {
            for (const auto& name : key.subkeys) {
                // service() returns nullopt for subkeys that are not automatic starts, so those
                // subkeys add no entry.
                if (auto e = service(at, path, name)) at.entries.push_back(std::move(*e));
            }
        }
        bootExecute(set, note);
    }

    std::optional<AutostartEntry> service(AutostartLocation& at, const std::string& path, const std::string& name) {
        const auto sub = subkey(at, HKEY_LOCAL_MACHINE, path, name, kView64);
        if (!sub) return std::nullopt;
        // A service is dropped if it has no Start value, if Start is not a DWORD, or if Start is
        // above 2. For example, Start 3 (on demand) or 4 (disabled) leaves it out.
        const RegValue* startValue = findValue(*sub, "Start");
        const auto start = startValue == nullptr ? std::nullopt : ValueNumber(*startValue);
        if (!start || *start > kLastAutoStart) return std::nullopt;
        // Plain values, not optionals: an optimising compiler cannot follow them across the code below.
        const RegValue* typeValue = findValue(*sub, "Type");
        const auto typeNumber = typeValue == nullptr ? std::nullopt : ValueNumber(*typeValue);
        // Type is shown as an empty string when it is absent or is not a DWORD; typeBits then
        // counts it as 0, which is not a driver.
        const std::string typeText = typeNumber ? std::to_string(*typeNumber) : "";
        const std::uint32_t typeBits = typeNumber.value_or(0);
        const std::string startText = std::to_string(*start);
        const RegValue* imagePath = findValue(*sub, "ImagePath");

        // A shared service host runs the DLL its parameters name: that DLL is what is started.
        std::optional<RegValue> serviceDll;
        for (const auto& s : sub->subkeys) {
            if (text::equalsIgnoreCase(s, "Parameters")) {
                std::string parameters = path;
                parameters.append("\\").append(name).append("\\").append(s);
                serviceDll = ReadValue(c_.registry, HKEY_LOCAL_MACHINE, parameters, kView64, "ServiceDll");
            }
        }
        if (!serviceDll) {
            if (const RegValue* own = findValue(*sub, "ServiceDll")) serviceDll = *own;
        }

        // The command is the ImagePath, resolved as a service image; with no ImagePath it resolves
        // an empty command.
        AutostartEntry e = entry(name, imagePath == nullptr ? "" : ValueText(*imagePath), CommandKind::ServiceImage);
        // A ServiceDll replaces the resolved image and file state, while the entry's command stays
        // the ImagePath.
        if (serviceDll) {
            const ResolvedImage dll = ResolveImage(ValueText(*serviceDll), CommandKind::FilePath, c_.folders, c_.files);
            e.image = dll.image;
            e.file = dll.file;
        } else if (imagePath == nullptr && (typeBits & kDriverTypes) != 0) {
            // A driver without an image path is loaded from the drivers folder under its own name.
            e.image = c_.folders.system32() + "\\drivers\\" + name + ".sys";
            // For example, a driver named disk with no ImagePath is looked for at
            // system32\drivers\disk.sys.
            e.file = FileAt(c_.files, e.image);
        }
        // Type and Start are always added to the entry's details; ServiceDll is added only when
        // one was found.
        e.details.emplace_back("Type", typeText);
        e.details.emplace_back("Start", startText);
        if (serviceDll) e.details.emplace_back("ServiceDll", ValueText(*serviceDll));
        return e;
    }

    // Native programs run before Windows starts: "autocheck autochk *" runs autochk.exe.
    void bootExecute(const std::string& set, const std::string& note) {
        // Boot execute uses the chosen control set, read through the 64-bit view only.
        const View machine{kView64, "", false};
        const std::string path = set + "\\Control\\Session Manager";
        AutostartLocation& at = location("Boot execute", HKEY_LOCAL_MACHINE, path, machine);
        at.note = note;
        const KeyContent key = ReadKey(c_.registry, HKEY_LOCAL_MACHINE, path, machine.access);
        if (!opened(at, key)) return;
        const RegValue* v = findValue(key, "BootExecute");
        if (v == nullptr) return;
        // Each string of BootExecute gives one entry. A leading "autocheck " (in any case) is cut
        // so the program resolves: "autocheck autochk *" resolves from "autochk *", while the
        // entry's command keeps the full string.
        for (const auto& command : ValueStrings(*v)) {
            std::string program = command;
            if (text::findIgnoreCase(program, "autocheck ") == 0) program = text::trimBlanks(program.substr(10));
            AutostartEntry e = entry("BootExecute", program);
            e.command = command;
            at.entries.push_back(std::move(e));
        }
    }

    const ListingContext& c_;
    std::vector<AutostartLocation> out_;
};

}  // namespace

// Each call builds a fresh Lister, so listings share no state.
std::vector<AutostartLocation> ListRegistryLocations(const ListingContext& context) { return Lister(context).all(); }

}  // namespace korvalen::autostart
