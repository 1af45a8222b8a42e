#include "platform/linux/WindowsEnvironment.h"

#include <pwd.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <ctime>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <mutex>
#include <unordered_map>
#include <utility>
#include <vector>

#include "text/Cp1252.h"
#include "text/Text.h"

namespace korvalen::platform::linux_env {

namespace fs = std::filesystem;

namespace {

bool isAsciiLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
char upperAscii(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c; }

struct ParsedPath {
    char drive = 0;
    std::vector<std::string> parts;  // Windows-1252, "." and ".." already applied
    bool trailingSeparator = false;
};

std::optional<ParsedPath> parseWindowsPath(const std::string& path) {
    if (path.size() < 2 || path[1] != ':' || !isAsciiLetter(path[0])) return std::nullopt;
    // A NUL would cut the host path short and open something else than what was asked for.
    if (path.find('\0') != std::string::npos) return std::nullopt;
    ParsedPath parsed;
    parsed.drive = upperAscii(path[0]);
    std::string part;
    for (std::size_t i = 2; i <= path.size(); ++i) {
        if (i < path.size() && path[i] != '\\' && path[i] != '/') {
            part += path[i];
            continue;
        }
        if (part == "..") {
            if (!parsed.parts.empty()) parsed.parts.pop_back();
        } else if (!part.empty() && part != ".") {
            parsed.parts.push_back(std::move(part));
        }
        part.clear();
    }
    parsed.trailingSeparator = path.size() > 2 && (path.back() == '\\' || path.back() == '/');
    return parsed;
}

struct Identity {
    dev_t dev = 0;
    ino_t ino = 0;
    struct timespec mtime {};
};

std::optional<Identity> folderIdentity(const fs::path& folder) {
    struct stat st {};
    if (::stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return std::nullopt;
    return Identity{st.st_dev, st.st_ino, st.st_mtim};
}

bool sameTime(const struct timespec& a, const struct timespec& b) {
    return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

// Folders change their modification time when entries come and go, but the clock behind it is
// coarse: a listing taken within this many seconds of the last change may miss a later change
// that left the time as it was, so such a listing is not kept.
constexpr time_t kRacySeconds = 2;

// The names of one host folder that a Windows path can name, by upper-cased Windows-1252 name.
// Names that Windows-1252 cannot hold are left out: like Windows with an ANSI path, they can be
// listed (with "?") but not opened.
struct FolderIndex {
    Identity identity;
    std::unordered_map<std::string, std::vector<std::string>> byUpperName;
};

std::optional<FolderIndex> readFolderIndex(const fs::path& folder, bool& racy) {
    FolderIndex index;
    std::error_code ec;
    fs::directory_iterator it(folder, ec);
    if (ec) return std::nullopt;
    for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
        const std::string name = it->path().filename().string();
        const auto windowsName = text::utf8ToCp1252Exact(name);
        if (!windowsName) continue;
        index.byUpperName[text::toUpper(*windowsName)].push_back(name);
    }
    if (ec) return std::nullopt;
    // Same-case duplicates resolve to the same name whatever order the folder lists them in.
    for (auto& [upper, names] : index.byUpperName) std::sort(names.begin(), names.end());
    // The identity is taken after the listing: a change during the listing then shows as racy.
    const auto identity = folderIdentity(folder);
    if (!identity) return std::nullopt;
    index.identity = *identity;
    struct timespec now {};
    ::clock_gettime(CLOCK_REALTIME, &now);
    racy = now.tv_sec - identity->mtime.tv_sec <= kRacySeconds;
    return index;
}

// A resolved folder: the Windows folder path (by its upper-cased key) and the host folder it
// resolved to. Checked before use by one stat: the host folder must still be the same folder
// (quickHostPath alone skips the check; its caller resolves again when the open fails).
// If some component matched several host names that differ only in letter case, the result
// depends on the case asked for, so the entry serves only the same spelling.
struct FolderEntry {
    fs::path host;
    dev_t dev = 0;
    ino_t ino = 0;
    bool ambiguous = false;
    std::string spelling;

    bool serves(const std::string& asked) const { return !ambiguous || spelling == asked; }
};

// "C:\Windows\System" for the first `count` parts: the cache's spelling of a folder.
std::string folderSpelling(char drive, const std::vector<std::string>& parts, std::size_t count) {
    std::string spelling(1, drive);
    spelling += ':';
    for (std::size_t i = 0; i < count; ++i) spelling.append("\\").append(parts[i]);
    return spelling;
}

constexpr std::size_t kMaxFolderEntries = 4096;
constexpr std::size_t kMaxIndexes = 64;

}  // namespace

struct WindowsEnvironment::Cache {
    std::mutex mutex;
    std::unordered_map<std::string, FolderEntry> folders;
    std::unordered_map<std::string, FolderIndex> indexes;  // by host folder path

    // The host name of `name` inside `folder`, nullopt when there is none. With `ambiguous`, the
    // folder's index is consulted so that names differing only in letter case are noticed.
    std::optional<std::string> find(const fs::path& folder, const std::string& name, bool* ambiguous);
    // The folder's index, nullptr when it cannot be listed. A listing too fresh to be kept goes
    // into `scratch` and serves this lookup only.
    const FolderIndex* index(const fs::path& folder, FolderIndex& scratch);
    std::pair<fs::path, bool> resolveFolder(char drive, const fs::path& root, const std::vector<std::string>& parts,
                                            std::size_t count);
    // The folder of the path's last component as last resolved, not looked at again; nullptr when
    // it is not cached.
    const fs::path* cachedFolder(char drive, const std::vector<std::string>& parts) const;
};

const FolderIndex* WindowsEnvironment::Cache::index(const fs::path& folder, FolderIndex& scratch) {
    const std::string& key = folder.native();
    auto it = indexes.find(key);
    if (it != indexes.end()) {
        const auto now = folderIdentity(folder);
        const auto& known = it->second.identity;
        if (now && now->dev == known.dev && now->ino == known.ino && sameTime(now->mtime, known.mtime)) {
            return &it->second;
        }
        indexes.erase(it);
    }
    bool racy = false;
    auto fresh = readFolderIndex(folder, racy);
    if (!fresh) return nullptr;
    if (racy) {
        scratch = std::move(*fresh);
        return &scratch;
    }
    if (indexes.size() >= kMaxIndexes) indexes.clear();
    auto& stored = indexes[key];
    stored = std::move(*fresh);
    return &stored;
}

std::optional<std::string> WindowsEnvironment::Cache::find(const fs::path& folder, const std::string& name,
                                                           bool* ambiguous) {
    const std::string hostName = text::cp1252ToUtf8(name);
    struct stat st {};
    const bool exact = ::lstat((folder / hostName).c_str(), &st) == 0;
    if (exact && ambiguous == nullptr) return hostName;
    FolderIndex scratch;
    const FolderIndex* idx = index(folder, scratch);
    if (idx == nullptr) {
        // A folder that can be searched but not listed still opens names spelled exactly.
        if (exact) return hostName;
        return std::nullopt;
    }
    auto it = idx->byUpperName.find(text::toUpper(name));
    if (it == idx->byUpperName.end() || it->second.empty()) {
        if (exact) return hostName;
        return std::nullopt;
    }
    if (ambiguous != nullptr && it->second.size() > 1) *ambiguous = true;
    if (exact) return hostName;
    return it->second.front();
}

std::pair<fs::path, bool> WindowsEnvironment::Cache::resolveFolder(char drive, const fs::path& root,
                                                                   const std::vector<std::string>& parts,
                                                                   std::size_t count) {
    if (count == 0) return {root, true};
    const std::string spelling = folderSpelling(drive, parts, count);
    const std::string key = text::toUpper(spelling);

    if (auto it = folders.find(key); it != folders.end()) {
        const FolderEntry& entry = it->second;
        if (entry.serves(spelling)) {
            struct stat st {};
            if (::stat(entry.host.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_dev == entry.dev &&
                st.st_ino == entry.ino) {
                return {entry.host, true};
            }
            folders.erase(it);
        }
    }

    fs::path current = root;
    bool ambiguous = false;
    for (std::size_t i = 0; i < count; ++i) {
        const auto found = find(current, parts[i], &ambiguous);
        if (!found) {
            for (std::size_t k = i; k < count; ++k) current /= text::cp1252ToUtf8(parts[k]);
            return {current, false};
        }
        current /= *found;
    }
    struct stat st {};
    if (::stat(current.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
        if (folders.size() >= kMaxFolderEntries) folders.clear();
        folders[key] = FolderEntry{current, st.st_dev, st.st_ino, ambiguous, ambiguous ? spelling : std::string()};
    }
    return {current, true};
}

const fs::path* WindowsEnvironment::Cache::cachedFolder(char drive, const std::vector<std::string>& parts) const {
    const std::string spelling = folderSpelling(drive, parts, parts.size() - 1);
    auto it = folders.find(text::toUpper(spelling));
    if (it == folders.end()) return nullptr;
    return it->second.serves(spelling) ? &it->second.host : nullptr;
}

WindowsEnvironment WindowsEnvironment::fromProcessEnvironment() {
    std::error_code ec;
    if (const char* wine = std::getenv("WINEPREFIX"); wine != nullptr && *wine != '\0') {
        fs::path prefix = fs::absolute(wine, ec);
        return WindowsEnvironment(ec ? fs::path(wine) : prefix);
    }
    std::string home;
    if (const char* h = std::getenv("HOME"); h != nullptr && *h != '\0') {
        home = h;
    } else {
        struct passwd pw {};
        struct passwd* found = nullptr;
        std::vector<char> buffer(16384);
        if (::getpwuid_r(::getuid(), &pw, buffer.data(), buffer.size(), &found) == 0 && found != nullptr &&
            found->pw_dir != nullptr) {
            home = found->pw_dir;
        }
    }
    if (home.empty()) return WindowsEnvironment(fs::path());
    return WindowsEnvironment(fs::path(home) / ".wine");
}

WindowsEnvironment::WindowsEnvironment(fs::path prefix)
    : prefix_(std::move(prefix)), cache_(std::make_shared<Cache>()) {
    std::error_code ec;
    hasPrefix_ = !prefix_.empty() && fs::is_directory(prefix_, ec);
    if (hasPrefix_) {
        const fs::path dosdevices = prefix_ / "dosdevices";
        fs::directory_iterator it(dosdevices, ec);
        for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
            const std::string name = it->path().filename().string();
            // "c:" is a drive; "c::" and the like are raw devices.
            if (name.size() != 2 || name[1] != ':' || !isAsciiLetter(name[0])) continue;
            std::error_code ec2;
            const fs::path target = fs::canonical(it->path(), ec2);
            if (ec2 || !fs::is_directory(target, ec2)) continue;
            drives_[upperAscii(name[0])] = target;
        }
    }
    if (!drives_.contains('Z')) drives_['Z'] = fs::path("/");
}

WindowsEnvironment WindowsEnvironment::withDriveC(const fs::path& root) {
    WindowsEnvironment environment{fs::path()};
    std::error_code ec;
    const fs::path canonical = fs::canonical(root, ec);
    environment.drives_['C'] = ec ? root : canonical;
    return environment;
}

std::optional<fs::path> WindowsEnvironment::driveRoot(char letter) const {
    auto it = drives_.find(upperAscii(letter));
    if (it == drives_.end()) return std::nullopt;
    return it->second;
}

std::optional<std::string> WindowsEnvironment::quickHostPath(const std::string& windowsPath) const {
    const auto parsed = parseWindowsPath(windowsPath);
    if (!parsed) return std::nullopt;
    const auto root = driveRoot(parsed->drive);
    if (!root) return std::nullopt;
    const auto& parts = parsed->parts;
    if (!parts.empty() && !parsed->trailingSeparator) {
        // Built as a string: a path object would split itself into components on every step.
        std::string host;
        {
            std::lock_guard lock(cache_->mutex);
            const fs::path* folder = parts.size() == 1 ? &*root : cache_->cachedFolder(parsed->drive, parts);
            if (folder != nullptr) host = folder->native();
        }
        if (!host.empty()) {
            if (host.back() != '/') host += '/';
            host += text::cp1252ToUtf8(parts.back());
            return host;
        }
    }
    auto full = toHost(windowsPath);
    if (!full) return std::nullopt;
    return full->native();
}

std::optional<fs::path> WindowsEnvironment::toHost(const std::string& windowsPath) const {
    const auto parsed = parseWindowsPath(windowsPath);
    if (!parsed) return std::nullopt;
    const auto root = driveRoot(parsed->drive);
    if (!root) return std::nullopt;
    const auto& parts = parsed->parts;
    if (parts.empty()) return *root;

    std::lock_guard lock(cache_->mutex);
    auto [host, found] = cache_->resolveFolder(parsed->drive, *root, parts, parts.size() - 1);
    const std::string& leaf = parts.back();
    if (found) {
        host /= cache_->find(host, leaf, nullptr).value_or(text::cp1252ToUtf8(leaf));
    } else {
        host /= text::cp1252ToUtf8(leaf);
    }
    if (parsed->trailingSeparator) host /= "";
    return host;
}

namespace {

std::vector<std::string> hostComponents(const fs::path& p) {
    std::vector<std::string> out;
    for (const auto& c : p.relative_path()) {
        if (!c.empty()) out.push_back(c.string());
    }
    return out;
}

}  // namespace

std::string WindowsEnvironment::toWindows(const fs::path& hostPath) const {
    std::error_code ec;
    fs::path p = fs::absolute(hostPath, ec);
    if (ec) p = hostPath;
    const fs::path canonical = fs::weakly_canonical(p, ec);
    p = ec ? p.lexically_normal() : canonical;
    const auto parts = hostComponents(p);

    char best = 'Z';
    std::size_t bestLength = 0;
    bool matched = false;
    for (const auto& [letter, root] : drives_) {
        const auto rootParts = hostComponents(root);
        if (rootParts.size() > parts.size()) continue;
        if (!std::equal(rootParts.begin(), rootParts.end(), parts.begin())) continue;
        if (!matched || rootParts.size() > bestLength) {
            best = letter;
            bestLength = rootParts.size();
            matched = true;
        }
    }
    // With Z: mapped elsewhere by the prefix and no drive holding the path, it is still written
    // through Z: as the host root, so the caller gets a Windows path rather than nothing.
    std::string out(1, best);
    out += ":\\";
    for (std::size_t i = bestLength; i < parts.size(); ++i) {
        if (i > bestLength) out += '\\';
        out += text::utf8ToCp1252(parts[i]);
    }
    return out;
}

}  // namespace korvalen::platform::linux_env
