/*
 * Lists the two Startup folders and the scheduled-task folder as autostart locations. listLocation
 * decides whether a folder is listed, missing or refused; FolderLister turns each file into
 * entries, reading links and task definitions whole and passing them to the given readers, then
 * resolving each command with ResolveImage. A file that cannot be read is never fatal: its name
 * and reason go into the location's unreadable list. Folder contents are sorted
 * case-insensitively, so the report's order does not depend on the file system.
 */
#include "autostart/FolderLocations.h"

#include <algorithm>
#include <utility>

#include "autostart/ImageResolution.h"
#include "autostart/KeyReader.h"
#include "platform/RuntimeError.h"
#include "text/Text.h"

namespace korvalen::autostart {
namespace {

using platform::DirEntry;

// Links and task definitions are small; anything larger is not one and is not read whole.
constexpr std::size_t kMaxFileBytes = 4u << 20;
// Deeper task folders than this are not made by Windows; the walk stops there.
constexpr int kMaxTaskDepth = 32;

bool endsWithIgnoreCase(std::string_view s, std::string_view tail) {
    return s.size() >= tail.size() && text::equalsIgnoreCase(s.substr(s.size() - tail.size()), tail);
}

std::vector<DirEntry> sortedByName(std::vector<DirEntry> entries) {
    std::sort(entries.begin(), entries.end(),
              [](const DirEntry& a, const DirEntry& b) { return text::compareIgnoreCase(a.name, b.name) < 0; });
    return entries;
}

// The file's bytes, or nullopt and why.
std::optional<std::string> readWhole(platform::FileSystem& files, const std::string& path, std::string* reason) {
    // Expects a non-null reason. Reads in 64 KiB chunks and gives up once more than 4 MiB (4 << 20
    // bytes) has accumulated, so a file of exactly 4 MiB is still accepted.
    try {
        const auto file = files.open(path, platform::OpenMode::BinaryRead);
        std::string bytes;
        char buffer[65536];
        while (const std::size_t n = file->read(buffer, sizeof buffer)) {
            bytes.append(buffer, n);
            if (bytes.size() > kMaxFileBytes) {
                *reason = "the file is too large to be one";
                return std::nullopt;
            }
        }
        return bytes;
    } catch (const platform::RuntimeError& e) {
        *reason = std::string("the file cannot be read: ") + platform::runtimeErrorText(e.number());
    } catch (...) {
        *reason = "the file cannot be read";
    }
    return std::nullopt;
}

// The folder's entries; nullopt with the location's state set when it cannot be listed.
std::optional<std::vector<DirEntry>> listLocation(const ListingContext& c, AutostartLocation& at) {
    std::optional<std::vector<DirEntry>> entries;
    try {
        // A failure to list is swallowed here; whether the folder itself is there then tells
        // refused from missing.
        entries = c.files.listFolder(at.place);
    } catch (...) {
    }
    if (entries) return sortedByName(std::move(*entries));
    // The folder exists but could not be listed, so it counts as refused; NotFound and Unknown
    // both leave it Missing.
    if (FileAt(c.files, at.place) == FileState::Found) {
        at.state = LocationState::Refused;
        at.reason = "the folder cannot be listed: administrator rights may be needed";
    } else {
        at.state = LocationState::Missing;
    }
    return std::nullopt;
}

// Keeps references to the context and readers, so it must not outlive either; ListFolderLocations
// keeps it local.
class FolderLister {
public:
    FolderLister(const ListingContext& context, const FileReaders& readers) : c_(context), readers_(readers) {}

    void startup(std::vector<AutostartLocation>& out, const std::string& folder, bool fromRegistry,
                 const char* unknownNote) {
        AutostartLocation at{"Startup folders", folder, "", LocationState::Listed, {}, {}, {}, {}};
        // No folder could be found: the location is still reported, as Missing with the caller's
        // note, which is empty for the all-users folder.
        if (folder.empty()) {
            at.state = LocationState::Missing;
            at.note = unknownNote;
        } else {
            if (!fromRegistry) at.note = "the usual folder: the registry names none";
            if (const auto entries = listLocation(c_, at)) {
                for (const auto& file : *entries) startupFile(at, file);
            }
        }
        out.push_back(std::move(at));
    }

    void tasks(std::vector<AutostartLocation>& out) {
        AutostartLocation at{
            "Scheduled tasks", c_.folders.system32() + "\\Tasks", "", LocationState::Listed, {}, {}, {}, {}};
        // The walk starts at depth 0 with an empty task name, so top-level tasks are named
        // "\Name".
        if (const auto entries = listLocation(c_, at)) taskFolder(at, at.place, "", *entries, 0);
        out.push_back(std::move(at));
    }

private:
    void startupFile(AutostartLocation& at, const DirEntry& file) {
        // Subfolders and the folder's desktop.ini are not listed as entries.
        if ((file.attributes & platform::kAttrDirectory) != 0 || text::equalsIgnoreCase(file.name, "desktop.ini")) {
            return;
        }
        const std::string path = at.place + "\\" + file.name;
        if (!endsWithIgnoreCase(file.name, ".lnk")) {
            // Any other file is opened by its type's program: the file itself is what is started.
            at.entries.push_back({file.name, path, path, FileAt(c_.files, path), {}});
            return;
        }
        std::string reason;
        const auto bytes = readWhole(c_.files, path, &reason);
        // When the read failed, the link reader is not called and the reason stays the one
        // readWhole set; otherwise the reader sets it.
        const auto link = bytes ? readers_.link(*bytes, &reason) : std::nullopt;
        if (!link) {
            at.unreadable.emplace_back(file.name, reason);
            return;
        }
        // A link's target is a path alone, so its spaces are kept instead of being split as a
        // command line.
        const ResolvedImage image = ResolveImage(link->target, CommandKind::FilePath, c_.folders, c_.files);
        // The command joins target and arguments with one blank, e.g. C:\x\y.exe and /min give
        // "C:\x\y.exe /min"; the Arguments detail is kept even when empty.
        const std::string command = link->arguments.empty() ? link->target : link->target + " " + link->arguments;
        at.entries.push_back({file.name, command, image.image, image.file, {{"Arguments", link->arguments}}});
    }

    void taskFolder(AutostartLocation& at, const std::string& folder, const std::string& name,
                    const std::vector<DirEntry>& entries, int depth) {
        // Files become tasks; subfolders are walked recursively with the path and the task name
        // extended, e.g. "\Microsoft\Windows".
        for (const auto& e : entries) {
            const std::string path = folder + "\\" + e.name;
            const std::string taskName = name + "\\" + e.name;
            if ((e.attributes & platform::kAttrDirectory) == 0) {
                taskFile(at, path, taskName);
                continue;
            }
            // Subfolders of the top folder are met at depth 0, so 32 levels are walked; a
            // subfolder met at depth 32 is named as unreadable instead.
            if (depth >= kMaxTaskDepth) {
                at.unreadable.emplace_back(taskName, "the folder lies too deep to be walked");
                continue;
            }
            // A subfolder that cannot be listed is named and skipped, and its siblings are still
            // walked.
            std::optional<std::vector<DirEntry>> inner;
            try {
                inner = c_.files.listFolder(path);
            } catch (...) {
            }
            if (!inner) {
                at.unreadable.emplace_back(taskName, "the folder cannot be listed");
                continue;
            }
            taskFolder(at, path, taskName, sortedByName(std::move(*inner)), depth + 1);
        }
    }

    void taskFile(AutostartLocation& at, const std::string& path, const std::string& name) {
        std::string reason;
        const auto bytes = readWhole(c_.files, path, &reason);
        const auto task = bytes ? readers_.task(*bytes, &reason) : std::nullopt;
        if (!task) {
            at.unreadable.emplace_back(name, reason);
            return;
        }
        std::string triggers;
        // Triggers are joined as "logon, boot"; a task with no actions adds neither an entry nor
        // an unreadable line.
        for (const auto& t : task->triggers) triggers += (triggers.empty() ? "" : ", ") + t;
        for (const auto& action : task->actions) {
            // Each action is its own entry under the same task name; a COM action is resolved
            // through its class registration, not a command.
            if (!action.comClass.empty()) {
                at.entries.push_back(comHandler(name, action, task->enabled, triggers));
                continue;
            }
            // The command is the program's path, quoted or not, never split at its blanks.
            std::string program = action.command;
            // One pair of surrounding quotes is removed and the path is quoted again so
            // ResolveImage takes it whole: C:\Program Files\x.exe with /s becomes "C:\Program
            // Files\x.exe" /s.
            if (program.size() >= 2 && program.front() == '"' && program.back() == '"') {
                program = program.substr(1, program.size() - 2);
            }
            const std::string line = "\"" + program + "\"" + (action.arguments.empty() ? "" : " " + action.arguments);
            const ResolvedImage image = ResolveImage(line, CommandKind::CommandLine, c_.folders, c_.files);
            const std::string command =
                action.arguments.empty() ? action.command : action.command + " " + action.arguments;
            at.entries.push_back(
                {name,
                 command,
                 image.image,
                 image.file,
                 {{"Enabled", task->enabled ? "yes" : "no"}, {"Triggers", triggers}, {"Arguments", action.arguments}}});
        }
    }

    // A COM handler's server, found as COM finds it: the user's registration first (which is how
    // such a handler is taken over), then the machine's; a DLL, else a program.
    AutostartEntry comHandler(const std::string& name, const TaskAction& action, bool enabled,
                              const std::string& triggers) const {
        AutostartEntry entry{
            name,
            "COM handler " + action.comClass,
            {},
            FileState::Unknown,
            {{"Enabled", enabled ? "yes" : "no"}, {"Triggers", triggers}, {"Arguments", action.arguments}}};
        const std::string clsid = "Software\\Classes\\CLSID\\" + action.comClass + "\\";
        // Tries HKCU InprocServer32, HKCU LocalServer32, HKLM InprocServer32, then HKLM
        // LocalServer32, and the first non-empty default value wins; an in-process server is
        // resolved as a path alone, a local one as a command line.
        for (const platform::HKEY root : {platform::HKEY_CURRENT_USER, platform::HKEY_LOCAL_MACHINE}) {
            for (const auto& [server, kind] : {std::pair{"InprocServer32", CommandKind::FilePath},
                                               std::pair{"LocalServer32", CommandKind::CommandLine}}) {
                const auto value = ReadValue(c_.registry, root, clsid + server, kView64, "");
                const std::string stored = value ? ValueText(*value) : std::string();
                if (stored.empty()) continue;
                const ResolvedImage image = ResolveImage(stored, kind, c_.folders, c_.files);
                entry.image = image.image;
                entry.file = image.file;
                entry.details.emplace_back("Server", stored);
                return entry;
            }
        }
        // Registered in neither hive: the image stays empty and the file state Unknown.
        entry.details.emplace_back("Server", "the class is not registered");
        return entry;
    }

    const ListingContext& c_;
    const FileReaders& readers_;
};

}  // namespace

// Always returns three locations in this order: the all-users Startup folder, the user's, then the
// task folder.
std::vector<AutostartLocation> ListFolderLocations(const ListingContext& context, const FileReaders& readers) {
    std::vector<AutostartLocation> out;
    FolderLister lister(context, readers);
    lister.startup(out, context.folders.commonStartup, context.folders.commonStartupFromRegistry, "");
    lister.startup(out, context.folders.userStartup, context.folders.userStartupFromRegistry,
                   "the user's profile folder is not named in the registry");
    lister.tasks(out);
    return out;
}

}  // namespace korvalen::autostart
