#pragma once

#include <cerrno>

#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <grp.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <stdexcept>
#include <string>

namespace korvalen::testing {

// A Wine-style prefix in a fresh temporary folder:
//   prefix/dosdevices/c: -> ../drive_c, d: -> <root>/ddrive (absolute), e: -> ../drive_c/Windows,
//   f: -> ../missing (broken), d:: -> /dev/null (a raw device, not a drive)
//   prefix/drive_c/Windows/System: files in mixed case, a hidden file, a read-only file, a folder
//   and a link to it, a symlink loop, a broken link, a non-UTF-8 name, a name outside
//   Windows-1252 and one inside it but outside ASCII
//   prefix/drive_c/DATA and prefix/drive_c/Data: names that differ only in letter case
//   prefix/drive_c/file.txt: a file standing where a folder could be asked for
class TempPrefix {
public:
    TempPrefix() {
        std::string pattern = (std::filesystem::temp_directory_path() / "korvalen-linux-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
        root_ = std::filesystem::canonical(pattern);
        // Traversable by the unprivileged user that the permission tests switch to.
        std::filesystem::permissions(root_, std::filesystem::perms(0755));

        namespace fs = std::filesystem;
        const fs::path sys = system();
        fs::create_directories(sys / "Sub");
        fs::create_directories(driveC() / "DATA");
        fs::create_directories(driveC() / "Data");
        fs::create_directories(root_ / "ddrive");
        fs::create_directories(prefix() / "dosdevices");
        write(sys / "USER.DLL", "user");
        write(sys / "gdi.dll", "gdi!");
        write(sys / "Mixed.Drv", "mixed drv");
        write(sys / ".hidden", "hidden");
        write(sys / "ro.dll", "read only");
        fs::permissions(sys / "ro.dll", fs::perms(0444));
        write(sys / "bad\xff.dll", "not utf-8");
        write(sys / "\xe6\x97\xa5\xe6\x9c\xac.dll", "outside 1252");  // two CJK ideographs
        write(sys / "caf\xc3\xa9.dll", "cafe");
        fs::create_symlink("loop", sys / "loop");
        fs::create_symlink("nowhere", sys / "dangling");
        fs::create_directory_symlink("Sub", sys / "SubLink");
        write(driveC() / "DATA" / "x.txt", "upper");
        write(driveC() / "Data" / "x.txt", "mixed");
        write(driveC() / "file.txt", "a file");
        write(root_ / "ddrive" / "README.TXT", "readme");
        const fs::path dos = prefix() / "dosdevices";
        fs::create_directory_symlink("../drive_c", dos / "c:");
        fs::create_directory_symlink(root_ / "ddrive", dos / "d:");
        fs::create_directory_symlink("../drive_c/Windows", dos / "e:");
        fs::create_directory_symlink("../missing", dos / "f:");
        fs::create_symlink("/dev/null", dos / "d::");
    }
    TempPrefix(const TempPrefix&) = delete;
    TempPrefix& operator=(const TempPrefix&) = delete;
    ~TempPrefix() {
        std::error_code ec;
        // Folders made unwritable or unreadable by a test must be opened up to be removed.
        for (auto it = std::filesystem::recursive_directory_iterator(root_, ec);
             !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
            std::error_code typeError;
            if (it->symlink_status(typeError).type() == std::filesystem::file_type::directory) {
                std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                             std::filesystem::perm_options::add, ec);
            }
        }
        std::filesystem::remove_all(root_, ec);
    }

    const std::filesystem::path& root() const { return root_; }
    std::filesystem::path prefix() const { return root_ / "prefix"; }
    std::filesystem::path driveC() const { return prefix() / "drive_c"; }
    std::filesystem::path system() const { return driveC() / "Windows" / "System"; }

    static void write(const std::filesystem::path& p, const std::string& content) {
        std::ofstream out(p, std::ios::binary | std::ios::trunc);
        out << content;
        if (!out) throw std::runtime_error("cannot write " + p.string());
    }
    static std::string read(const std::filesystem::path& p) {
        std::ifstream in(p, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

private:
    std::filesystem::path root_;
};

// Runs `body` in a child process after `prepare`; the child's exit code, or -1.
inline int runInChild(const std::function<bool()>& prepare, const std::function<int()>& body) {
    const pid_t pid = ::fork();
    if (pid < 0) return -1;
    if (pid == 0) {
        if (!prepare()) ::_exit(250);
        int code = 251;
        try {
            code = body();
        } catch (...) {
            code = 252;
        }
        ::_exit(code);
    }
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) return -1;
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Runs `body` in a child process without the power to override file permissions (as "nobody"
// when the tests run as root) and returns what `body` returned, or -1 when the child died.
// Permission checks are made there because root would pass every one of them.
inline int runUnprivileged(const std::function<int()>& body) {
    return runInChild(
        [] {
            return ::geteuid() != 0 || (::setgroups(0, nullptr) == 0 && ::setgid(65534) == 0 && ::setuid(65534) == 0);
        },
        body);
}

// Runs `body` in a child process whose files may not grow beyond `limit` bytes, so that a write
// fails as it would on a full disk.
inline int runWithFileSizeLimit(rlim_t limit, const std::function<int()>& body) {
    return runInChild(
        [limit] {
            ::signal(SIGXFSZ, SIG_IGN);
            const struct rlimit rl { limit, limit };
            return ::setrlimit(RLIMIT_FSIZE, &rl) == 0;
        },
        body);
}

}  // namespace korvalen::testing
