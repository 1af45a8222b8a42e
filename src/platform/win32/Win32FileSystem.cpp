#include "platform/win32/Win32FileSystem.h"

#include "platform/win32/Win32Api.h"

#include <algorithm>
#include <atomic>
#include <limits>
#include <utility>

#include "platform/ReplacementTemporaries.h"
#include "platform/RuntimeError.h"
#include "platform/win32/FilePrivacy.h"
#include "text/Cp1252.h"

namespace korvalen::platform::win32 {

namespace {

constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

[[noreturn]] void fail(int number) { throw RuntimeError(number, runtimeErrorText(number)); }

bool isFolder(const std::string& path) {
    const DWORD attributes = ::GetFileAttributesA(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

// The folder part of a path ("C:\A\b.txt" gives "C:\A", "C:\b.txt" gives "C:\").
std::string folderOf(const std::string& path) {
    const auto slash = path.find_last_of("\\/");
    if (slash == std::string::npos) return ".";
    if (slash == 2 && path[1] == ':') return path.substr(0, 3);
    return path.substr(0, slash);
}

std::string nameOf(const std::string& path) {
    const auto slash = path.find_last_of("\\/");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

int errorNumber(DWORD error, const std::string& path, bool creating) {
    switch (error) {
        case ERROR_FILE_NOT_FOUND: return !creating && isFolder(folderOf(path)) ? kFileNotFound : kPathNotFound;
        case ERROR_PATH_NOT_FOUND:
        case ERROR_INVALID_DRIVE:
        case ERROR_BAD_NETPATH: return kPathNotFound;
        // A folder opened as a file reports access denied; it is the wrong kind of name, not a refusal.
        case ERROR_ACCESS_DENIED: return isFolder(path) ? kPathFileAccessError : kPermissionDenied;
        case ERROR_SHARING_VIOLATION:
        case ERROR_LOCK_VIOLATION:
        case ERROR_WRITE_PROTECT: return kPermissionDenied;
        case ERROR_DISK_FULL:
        case ERROR_HANDLE_DISK_FULL: return kDiskFull;
        default: return kPathFileAccessError;
    }
}

int writeErrorNumber(DWORD error) {
    switch (error) {
        case ERROR_DISK_FULL:
        case ERROR_HANDLE_DISK_FULL: return kDiskFull;
        case ERROR_ACCESS_DENIED:
        case ERROR_LOCK_VIOLATION:
        case ERROR_WRITE_PROTECT: return kPermissionDenied;
        default: return kPathFileAccessError;
    }
}

// Writes everything or returns the error of the failed write.
DWORD writeAll(HANDLE file, std::string_view bytes) {
    while (!bytes.empty()) {
        const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1u << 30));
        DWORD written = 0;
        if (!::WriteFile(file, bytes.data(), chunk, &written, nullptr)) return ::GetLastError();
        if (written == 0) return ERROR_DISK_FULL;
        bytes.remove_prefix(written);
    }
    return ERROR_SUCCESS;
}

class Handle {
public:
    explicit Handle(HANDLE h = INVALID_HANDLE_VALUE) : h_(h) {}
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    Handle& operator=(Handle&& other) noexcept {
        if (this != &other) {
            reset();
            h_ = other.release();
        }
        return *this;
    }
    ~Handle() { reset(); }
    HANDLE get() const { return h_; }
    bool valid() const { return h_ != INVALID_HANDLE_VALUE; }
    HANDLE release() { return std::exchange(h_, INVALID_HANDLE_VALUE); }
    void reset() {
        if (valid()) ::CloseHandle(release());
    }

private:
    HANDLE h_;
};

// A symbolic link, a junction or any other reparse point, by name. Every kind counts: what is not
// plainly a file is not written through.
bool isReparsePoint(const std::string& path) {
    const DWORD attributes = ::GetFileAttributesA(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
}

// What a handle leads to, from the handle itself (so a swap of the name cannot change the answer).
bool isPlainFile(HANDLE file) {
    BY_HANDLE_FILE_INFORMATION info{};
    return ::GetFileType(file) == FILE_TYPE_DISK && ::GetFileInformationByHandle(file, &info) &&
           (info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) == 0;
}

class Win32File : public File {
public:
    Win32File(HANDLE file, bool canRead, bool canWrite, int writeRefusal)
        : file_(file), canRead_(canRead), canWrite_(canWrite), writeRefusal_(writeRefusal) {}

    std::size_t read(char* buffer, std::size_t size) override {
        checkOpen();
        if (!canRead_) fail(kBadFileMode);
        std::size_t got = 0;
        while (got < size) {
            const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(size - got, 1u << 30));
            DWORD n = 0;
            if (!::ReadFile(file_.get(), buffer + got, chunk, &n, nullptr)) {
                // What was read is handed over; the next call reports the failure.
                if (got > 0) break;
                fail(kPathFileAccessError);
            }
            if (n == 0) break;
            got += n;
        }
        return got;
    }

    void write(std::string_view bytes) override {
        checkOpen();
        if (!canWrite_) fail(writeRefusal_);
        dirty_ = true;
        if (const DWORD error = writeAll(file_.get(), bytes); error != ERROR_SUCCESS) fail(writeErrorNumber(error));
    }

    std::uint64_t length() override {
        checkOpen();
        LARGE_INTEGER size{};
        if (!::GetFileSizeEx(file_.get(), &size)) fail(kPathFileAccessError);
        return static_cast<std::uint64_t>(size.QuadPart);
    }

    void close() override {
        if (!file_.valid()) return;
        const HANDLE file = file_.release();
        DWORD error = ERROR_SUCCESS;
        if (dirty_ && !::FlushFileBuffers(file)) error = ::GetLastError();
        if (!::CloseHandle(file) && error == ERROR_SUCCESS) error = ::GetLastError();
        if (error != ERROR_SUCCESS) fail(writeErrorNumber(error));
    }

private:
    void checkOpen() const {
        if (!file_.valid()) fail(kBadFileNameOrNumber);
    }

    Handle file_;
    bool canRead_;
    bool canWrite_;
    int writeRefusal_;
    bool dirty_ = false;
};

// Removes the temporary file of a replacement unless the replacement was committed.
class TemporaryFile {
public:
    explicit TemporaryFile(std::string path) : path_(std::move(path)) {}
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;
    ~TemporaryFile() {
        handle.reset();
        if (!committed_) ::DeleteFileA(path_.c_str());
    }
    const std::string& path() const { return path_; }
    void committed() { committed_ = true; }
    Handle handle;

private:
    std::string path_;
    bool committed_ = false;
};

std::string temporaryNameFor(const std::string& target) {
    static std::atomic<unsigned> counter{0};
    LARGE_INTEGER now{};
    ::QueryPerformanceCounter(&now);
    return temporaryName(target, ::GetCurrentProcessId(), counter++, static_cast<std::uint64_t>(now.QuadPart));
}

// This process is not writing while it tidies, so a name of its own is left by an earlier process
// that had the same number.
bool isRunningWriter(DWORD processId) {
    if (processId == ::GetCurrentProcessId()) return false;
    const HANDLE process = ::OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, processId);
    if (process == nullptr) return ::GetLastError() == ERROR_ACCESS_DENIED;
    DWORD code = 0;
    const bool running = ::GetExitCodeProcess(process, &code) && code == STILL_ACTIVE;
    ::CloseHandle(process);
    return running;
}

// A Windows-1252 name as the wide calls spell it.
std::wstring wideOf(std::string_view cp1252) {
    std::wstring wide;
    wide.reserve(cp1252.size());
    for (const char c : cp1252)
        wide.push_back(static_cast<wchar_t>(text::cp1252ToUnicode(static_cast<unsigned char>(c))));
    return wide;
}

// A wide name in Windows-1252, "?" for every character the code page cannot hold (as the Linux
// program shows host names), never a best-fit likeness that may be another file's real name.
std::string cp1252Of(std::wstring_view wide) {
    std::string out;
    out.reserve(wide.size());
    for (std::size_t i = 0; i < wide.size(); ++i) {
        char32_t c = wide[i];
        if (c >= 0xD800 && c < 0xDC00 && i + 1 < wide.size() && wide[i + 1] >= 0xDC00 && wide[i + 1] < 0xE000) {
            c = 0x10000 + ((c - 0xD800) << 10) + (wide[++i] - 0xDC00);
        }
        const auto byte = text::unicodeToCp1252(c);
        out.push_back(byte ? static_cast<char>(*byte) : '?');
    }
    return out;
}

// A listed entry's real name, kept as the UTF-16 code units the system gave.
std::string realNameOf(std::wstring_view wide) {
    return std::string(reinterpret_cast<const char*>(wide.data()), wide.size() * sizeof(wchar_t));
}

std::wstring wideOfRealName(std::string_view realName) {
    std::wstring wide(realName.size() / sizeof(wchar_t), L'\0');
    std::copy(realName.begin(), realName.begin() + static_cast<std::ptrdiff_t>(wide.size() * sizeof(wchar_t)),
              reinterpret_cast<char*>(wide.data()));
    return wide;
}

int readErrorNumber(DWORD error) {
    switch (error) {
        case ERROR_FILE_NOT_FOUND:
        case ERROR_PATH_NOT_FOUND: return kFileNotFound;
        case ERROR_ACCESS_DENIED:
        case ERROR_SHARING_VIOLATION: return kPermissionDenied;
        default: return kPathFileAccessError;
    }
}

// Opens an entry listed by a likeness of its name by its real name, with the wide call; every
// other entry goes the way of its path.
class Win32FolderReader : public FolderReader {
public:
    using FolderReader::FolderReader;

    std::unique_ptr<File> open(std::size_t index) override {
        const DirEntry& entry = *entries_.at(index);
        if (entry.realName.empty()) return FolderReader::open(index);
        const std::wstring path = wideOf(folder_) + wideOfRealName(entry.realName);
        Handle file(::CreateFileW(path.c_str(), GENERIC_READ, kShareAll, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                                  nullptr));
        if (!file.valid()) fail(readErrorNumber(::GetLastError()));
        if (!isPlainFile(file.get())) fail(kPathFileAccessError);
        return std::make_unique<Win32File>(file.release(), true, false, kBadFileMode);
    }
};

}  // namespace

std::unique_ptr<FolderReader> Win32FileSystem::readInOrder(const std::string& folder,
                                                           std::vector<const DirEntry*>&& entries) {
    return std::make_unique<Win32FolderReader>(*this, folder, std::move(entries));
}

std::unique_ptr<File> Win32FileSystem::open(const std::string& path, OpenMode mode) {
    DWORD access = GENERIC_READ;
    DWORD disposition = OPEN_EXISTING;
    bool canRead = true;
    bool canWrite = false;
    bool creating = false;
    switch (mode) {
        case OpenMode::Input:
        case OpenMode::BinaryRead: break;
        case OpenMode::Binary:
            access = GENERIC_READ | GENERIC_WRITE;
            disposition = OPEN_ALWAYS;
            canWrite = creating = true;
            break;
        case OpenMode::Output:
        case OpenMode::Append:
            // Emptied only once it is known not to be a link: CREATE_ALWAYS would empty it at once.
            access = GENERIC_WRITE;
            disposition = OPEN_ALWAYS;
            canRead = false;
            canWrite = creating = true;
            break;
    }
    // The program creates and writes only its own data files: never through a link, or whoever may
    // put one in their folder would choose which file is created or overwritten.
    const DWORD flags = FILE_ATTRIBUTE_NORMAL | (creating ? FILE_FLAG_OPEN_REPARSE_POINT : 0);
    Handle file(::CreateFileA(path.c_str(), access, kShareAll, nullptr, disposition, flags, nullptr));
    DWORD error = file.valid() ? ERROR_SUCCESS : ::GetLastError();
    int writeRefusal = kBadFileMode;
    if (!file.valid() && mode == OpenMode::Binary &&
        (error == ERROR_ACCESS_DENIED || error == ERROR_WRITE_PROTECT || error == ERROR_SHARING_VIOLATION)) {
        // Binary asks for reading and writing; a file that may only be read (read-only, or held by
        // a process that lets others read it but not write) is still opened, and a write to it is
        // the access error. A missing file keeps the first refusal.
        file = Handle(::CreateFileA(path.c_str(), GENERIC_READ, kShareAll, nullptr, OPEN_EXISTING, flags, nullptr));
        if (!file.valid() && ::GetLastError() != ERROR_FILE_NOT_FOUND) error = ::GetLastError();
        canWrite = false;
        writeRefusal = kPathFileAccessError;
    }
    if (!file.valid()) fail(errorNumber(error, path, creating));
    // The handle tells on Windows; the name is asked too, for systems (Wine) whose handles opened
    // on a link do not say so. Nothing has been emptied or written yet.
    if (!isPlainFile(file.get()) || (creating && isReparsePoint(path))) fail(kPathFileAccessError);
    if (mode == OpenMode::Output && !::SetEndOfFile(file.get())) fail(writeErrorNumber(::GetLastError()));
    if (mode == OpenMode::Append) {
        LARGE_INTEGER zero{};
        if (!::SetFilePointerEx(file.get(), zero, nullptr, FILE_END)) fail(kPathFileAccessError);
    }
    return std::make_unique<Win32File>(file.release(), canRead, canWrite, writeRefusal);
}

std::uint64_t Win32FileSystem::fileLength(const std::string& path) {
    WIN32_FILE_ATTRIBUTE_DATA data{};
    if (!::GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &data)) {
        fail(::GetLastError() == ERROR_ACCESS_DENIED ? kPermissionDenied : kFileNotFound);
    }
    if ((data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) return 0;
    return (static_cast<std::uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
}

std::optional<std::vector<DirEntry>> Win32FileSystem::listFolder(const std::string& folder) {
    if (folder.empty()) return std::nullopt;
    const bool hasSeparator = folder.back() == '\\' || folder.back() == '/';
    // The wide calls give each name as it is; the "A" calls would give a best-fit likeness
    // ("Omega.dll" for a name with an omega) that opens another file of that name.
    const std::wstring pattern = wideOf(folder + (hasSeparator ? "*" : "\\*"));
    WIN32_FIND_DATAW found{};
    const HANDLE search = ::FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &found, FindExSearchNameMatch, nullptr,
                                             FIND_FIRST_EX_LARGE_FETCH);
    std::vector<DirEntry> entries;
    if (search == INVALID_HANDLE_VALUE) {
        // A drive's root has no "." or "..", so an empty one matches nothing.
        if (::GetLastError() == ERROR_FILE_NOT_FOUND && isFolder(folder)) return entries;
        return std::nullopt;
    }
    bool failed = false;
    for (;;) {
        const std::wstring_view name(found.cFileName);
        if (name != L"." && name != L"..") {
            DirEntry entry;
            entry.name = cp1252Of(name);
            if (wideOf(entry.name) != name) entry.realName = realNameOf(name);
            // The listing's bits are the Windows attribute bits.
            entry.attributes = found.dwFileAttributes & (kAttrReadOnly | kAttrHidden | kAttrSystem | kAttrDirectory);
            entries.push_back(std::move(entry));
        }
        if (!::FindNextFileW(search, &found)) {
            failed = ::GetLastError() != ERROR_NO_MORE_FILES;
            break;
        }
    }
    ::FindClose(search);
    if (failed) return std::nullopt;
    return entries;
}

void Win32FileSystem::replaceFile(const std::string& path, std::string_view content) {
    const std::string name = nameOf(path);
    if (name.empty()) fail(kPathFileAccessError);
    const std::string folder = folderOf(path);

    // A link is refused like a folder: written through, it would let whoever may put a link in the
    // folder choose which file is overwritten. Should one appear after this check, the move
    // replaces the link itself.
    const DWORD attributes = ::GetFileAttributesA(path.c_str());
    const bool exists = attributes != INVALID_FILE_ATTRIBUTES;
    if (exists && (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) != 0) {
        fail(kPathFileAccessError);
    }
    if (!exists) {
        const DWORD error = ::GetLastError();
        if (error != ERROR_FILE_NOT_FOUND) fail(errorNumber(error, path, true));
        if (!isFolder(folder)) fail(kPathNotFound);
    }

    // What the program saves is the user's alone: the new file is made with an access list for the
    // current user only, never readable by others for a moment, whatever the old one allowed.
    const auto access = PrivateAccess::forCurrentUser();
    const DWORD kept = exists ? attributes & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM) : 0;
    TemporaryFile temp(folder + (folder.back() == '\\' ? "" : "\\") + temporaryNameFor(name));
    temp.handle = Handle(::CreateFileA(temp.path().c_str(), GENERIC_WRITE, 0, access ? access->attributes() : nullptr,
                                       CREATE_NEW, FILE_ATTRIBUTE_NORMAL | kept, nullptr));
    if (!temp.handle.valid()) fail(errorNumber(::GetLastError(), temp.path(), true));
    if (const DWORD error = writeAll(temp.handle.get(), content); error != ERROR_SUCCESS) {
        fail(writeErrorNumber(error));
    }
    if (!::FlushFileBuffers(temp.handle.get())) fail(writeErrorNumber(::GetLastError()));
    if (!::CloseHandle(temp.handle.release())) fail(kPathFileAccessError);

    if (beforeReplaceCommit) beforeReplaceCommit(temp.path());

    // The move is written through to the disk before it returns.
    if (!::MoveFileExA(temp.path().c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        fail(writeErrorNumber(::GetLastError()));
    }
    temp.committed();
}

namespace {

// Holds a LockFileEx lock until destroyed.
class LockFileHold : public FileUpdateLock {
public:
    explicit LockFileHold(HANDLE file) : file_(file) {}
    LockFileHold(const LockFileHold&) = delete;
    LockFileHold& operator=(const LockFileHold&) = delete;
    ~LockFileHold() override {
        OVERLAPPED at{};
        ::UnlockFileEx(file_.get(), 0, 1, 0, &at);
    }

private:
    Handle file_;
};

}  // namespace

// The lock is taken on a companion file that is never replaced, not on the data file itself: the
// data file is replaced by a move, so a lock on it would hold only the old file, and a writer that
// opened the new one meanwhile would not be kept out. A lock on the data file would also refuse
// this very writer's reads of it through another handle. The companion is empty, hidden and left
// in place; removing it would bring the fault back.
std::unique_ptr<FileUpdateLock> Win32FileSystem::lockForUpdate(const std::string& path) {
    if (nameOf(path).empty()) fail(kPathFileAccessError);
    const std::string lockPath = path + ".lock";
    Handle file(::CreateFileA(lockPath.c_str(), GENERIC_READ, kShareAll, nullptr, OPEN_ALWAYS,
                              FILE_ATTRIBUTE_HIDDEN | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    if (!file.valid()) fail(errorNumber(::GetLastError(), lockPath, true));
    if (!isPlainFile(file.get()) || isReparsePoint(lockPath)) fail(kPathFileAccessError);
    // Waits for the lock: a range past the end of the file may be locked.
    OVERLAPPED at{};
    if (!::LockFileEx(file.get(), LOCKFILE_EXCLUSIVE_LOCK, 0, 1, 0, &at)) fail(kPathFileAccessError);
    return std::make_unique<LockFileHold>(file.release());
}

bool Win32FileSystem::makePrivate(const std::string& path) {
    // Changed on what was opened, never through a link: whoever may put a link in the folder would
    // otherwise choose which file loses its readers.
    Handle file(::CreateFileA(path.c_str(), READ_CONTROL | WRITE_DAC, kShareAll, nullptr, OPEN_EXISTING,
                              FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    if (!file.valid() || !isPlainFile(file.get()) || isReparsePoint(path)) return false;
    const auto access = PrivateAccess::forCurrentUser();
    return access && access->applyTo(file.get());
}

bool Win32FileSystem::isLink(const std::string& path) { return isReparsePoint(path); }

bool Win32FileSystem::isShared(const std::string& path) {
    // A second name (a hard link) may lie in a folder others reach. The owner is not compared: an
    // administrator's files belong to the Administrators group, and the access list decides there.
    Handle file(::CreateFileA(path.c_str(), FILE_READ_ATTRIBUTES, kShareAll, nullptr, OPEN_EXISTING,
                              FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    BY_HANDLE_FILE_INFORMATION info{};
    return file.valid() && isPlainFile(file.get()) && ::GetFileInformationByHandle(file.get(), &info) &&
           info.nNumberOfLinks > 1;
}

int Win32FileSystem::removeStaleTemporaries(const std::string& path) {
    const std::string name = nameOf(path);
    if (name.empty() || name.find_first_of("*?") != std::string::npos) return 0;
    std::string folder = folderOf(path);
    if (folder.back() != '\\') folder += '\\';
    WIN32_FIND_DATAA found{};
    const HANDLE search = ::FindFirstFileA((folder + temporaryPrefix(name) + "*.tmp").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return 0;
    std::vector<std::string> stale;
    do {
        const DWORD writer = writerOfTemporary(found.cFileName, name);
        // Only files: a link or a folder under such a name is not one of ours.
        if (writer > 0 && (found.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) == 0 &&
            !isRunningWriter(writer)) {
            stale.emplace_back(found.cFileName);
        }
    } while (::FindNextFileA(search, &found));
    ::FindClose(search);
    int removed = 0;
    for (const auto& file : stale) {
        if (::DeleteFileA((folder + file).c_str())) ++removed;
    }
    return removed;
}

}  // namespace korvalen::platform::win32
