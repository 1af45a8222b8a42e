#include "autostart/ImageResolution.h"

#include <optional>
#include <vector>

#include "platform/RuntimeError.h"
#include "text/Text.h"

namespace korvalen::autostart {
namespace {

bool startsWithIgnoreCase(std::string_view s, std::string_view head) {
    return s.size() >= head.size() && text::equalsIgnoreCase(s.substr(0, head.size()), head);
}

std::string trim(std::string_view s) {
    const std::size_t first = s.find_first_not_of(" \t");
    if (first == std::string_view::npos) return {};
    const std::size_t last = s.find_last_not_of(" \t");
    return std::string(s.substr(first, last - first + 1));
}

std::string_view fileNameOf(std::string_view path) {
    const std::size_t slash = path.find_last_of("\\/");
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

bool hasExtension(std::string_view path) { return fileNameOf(path).find('.') != std::string_view::npos; }

// A drive-rooted path ("C:\...").
bool isAbsolute(std::string_view path) { return path.size() >= 3 && path[1] == ':' && path[2] == '\\'; }

// The program a path names: Windows adds ".exe" to a name without an extension.
std::string asProgram(const std::string& path) { return hasExtension(path) ? path : path + ".exe"; }

// A service image path's own forms, as the service control manager reads them.
std::string serviceImagePath(const std::string& path, const WindowsFolders& folders) {
    if (startsWithIgnoreCase(path, "\\SystemRoot\\")) return folders.windows + path.substr(11);
    if (startsWithIgnoreCase(path, "\\??\\")) return path.substr(4);
    if (!path.empty() && path[0] != '\\' && path[0] != '"' && !isAbsolute(path) &&
        path.find('\\') != std::string::npos) {
        return folders.windows + "\\" + path;
    }
    return path;
}

class Resolver {
public:
    Resolver(const WindowsFolders& folders, platform::FileSystem& files) : folders_(folders), files_(files) {}

    ResolvedImage commandLine(const std::string& command) {
        if (command.empty()) return {};
        std::string program;
        std::string rest;
        if (command[0] == '"') {
            const std::size_t close = command.find('"', 1);
            program = command.substr(1, close == std::string::npos ? std::string::npos : close - 1);
            rest = close == std::string::npos ? "" : command.substr(close + 1);
        } else {
            split(command, program, rest);
        }
        ResolvedImage image = path(trim(program), true);
        // rundll32 only hosts the DLL it is given: that DLL is what the entry starts.
        if (text::equalsIgnoreCase(fileNameOf(image.image), "rundll32.exe")) {
            if (auto dll = rundllTarget(trim(rest))) return path(*dll, false);
        }
        return image;
    }

    // A path alone: a drive-rooted one is looked up as it is, a bare name in System32 and the
    // Windows folder; anything else cannot be placed.
    ResolvedImage path(const std::string& written, bool program) {
        std::string p = written;
        if (p.size() >= 2 && p.front() == '"' && p.back() == '"') p = p.substr(1, p.size() - 2);
        if (p.empty()) return {};
        if (p[0] == '\\' && (p.size() < 2 || p[1] != '\\')) p = folders_.windows.substr(0, 2) + p;
        if (isAbsolute(p)) {
            const std::string file = program ? asProgram(p) : p;
            return {file, FileAt(files_, file)};
        }
        if (p.find_first_of("\\/:") == std::string::npos) {
            const std::string name = program ? asProgram(p) : p;
            for (const std::string& folder : {folders_.system32(), folders_.windows}) {
                std::string file = folder;
                file.append("\\").append(name);
                if (FileAt(files_, file) == FileState::Found) return {file, FileState::Found};
            }
            // Found through the search path, perhaps: nothing can be told.
            return {name, FileState::Unknown};
        }
        return {p, FileState::Unknown};
    }

private:
    // An unquoted command line: the shortest part ending at a blank that names an existing file
    // (".exe" added to a name without an extension), as Windows tries them. When none exists, the
    // shortest part whose name has an extension, else the first word.
    void split(const std::string& command, std::string& program, std::string& rest) {
        std::vector<std::size_t> ends;
        for (std::size_t at = command.find(' '); at != std::string::npos; at = command.find(' ', at + 1)) {
            ends.push_back(at);
        }
        ends.push_back(command.size());
        if (ends.size() == 1) {
            program = command;
            return;
        }
        const auto take = [&](std::size_t end) {
            program = command.substr(0, end);
            rest = end < command.size() ? command.substr(end + 1) : "";
        };
        for (const std::size_t end : ends) {
            const std::string candidate = trim(std::string_view(command).substr(0, end));
            if (!candidate.empty() && path(candidate, true).file == FileState::Found) return take(end);
        }
        for (const std::size_t end : ends) {
            if (hasExtension(trim(std::string_view(command).substr(0, end)))) return take(end);
        }
        take(ends.front());
    }

    // "x.dll,Entry args" or "\"C:\\x y\\x.dll\",Entry": the DLL part.
    static std::optional<std::string> rundllTarget(const std::string& arguments) {
        if (arguments.empty()) return std::nullopt;
        if (arguments[0] == '"') {
            const std::size_t close = arguments.find('"', 1);
            if (close == std::string::npos) return std::nullopt;
            return arguments.substr(1, close - 1);
        }
        const std::size_t end = arguments.find_first_of(", ");
        std::string dll = trim(arguments.substr(0, end));
        if (dll.empty()) return std::nullopt;
        return dll;
    }

    const WindowsFolders& folders_;
    platform::FileSystem& files_;
};

}  // namespace

FileState FileAt(platform::FileSystem& files, const std::string& path) {
    try {
        files.fileLength(path);
        return FileState::Found;
    } catch (const platform::RuntimeError& e) {
        return e.number() == platform::kFileNotFound || e.number() == platform::kPathNotFound ? FileState::NotFound
                                                                                              : FileState::Unknown;
    } catch (...) {
        return FileState::Unknown;
    }
}

ResolvedImage ResolveImage(const std::string& command, CommandKind kind, const WindowsFolders& folders,
                           platform::FileSystem& files) {
    std::string expanded = trim(ExpandVariables(command, folders.variables));
    Resolver resolver(folders, files);
    switch (kind) {
        case CommandKind::ServiceImage: return resolver.commandLine(serviceImagePath(expanded, folders));
        case CommandKind::FilePath: return resolver.path(expanded, false);
        case CommandKind::CommandLine:
            // A RunOnceEx entry naming a function of a DLL: "||C:\x.dll|Function|arguments".
            if (expanded.starts_with("||")) {
                const std::size_t bar = expanded.find('|', 2);
                return resolver.path(trim(expanded.substr(2, bar == std::string::npos ? bar : bar - 2)), false);
            }
            return resolver.commandLine(expanded);
    }
    return {};
}

}  // namespace korvalen::autostart
