/*
 * Checks LinuxFileSystem, which maps Windows-style drive paths onto host folders and finds each
 * part of a path in any letter case. Failures surface as RuntimeError numbers. The tests cover
 * opening in each OpenMode, file lengths, folder listings with attributes, and reading a folder's
 * files in order through readInOrder. They also cover replaceFile: it writes a temporary beside
 * the target and renames it into place, so the saved file always ends with mode 0600. The
 * beforeReplaceCommit hook runs between the finished temporary and the rename, which lets tests
 * crash, hold or disturb a writer at that moment. Tests that need an ordinary user or a file size
 * limit pass an int-returning body to runUnprivileged or runWithFileSizeLimit and compare that
 * int.
 */
#include "platform/linux/LinuxFileSystem.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <functional>
#include <iterator>
#include <map>
#include <set>
#include <string>

#include "TempPrefix.h"
#include "platform/RuntimeError.h"

namespace korvalen::platform::linux_env {
namespace {

namespace fs = std::filesystem;
using korvalen::testing::runUnprivileged;
using korvalen::testing::runWithFileSizeLimit;
using korvalen::testing::TempPrefix;

// env is built from the prefix and files from env. The declaration order is therefore the order in
// which they must be constructed.
class LinuxFileSystemTest : public ::testing::Test {
protected:
    TempPrefix t;
    WindowsEnvironment env{t.prefix()};
    LinuxFileSystem files{env};

    // The error number that `body` throws, 0 when it throws none.
    template <typename F>
    static int errorOf(F&& body) {
        // Only RuntimeError is turned into a number. Any other exception, such as SimulatedCrash
        // below, passes through to the caller.
        try {
            body();
        } catch (const RuntimeError& e) {
            return e.number();
        }
        return 0;
    }
    std::string readAll(const std::string& path, OpenMode mode = OpenMode::BinaryRead) {
        auto f = files.open(path, mode);
        std::string out;
        // With 7 bytes, the 9-byte "mixed drv" arrives as 7, then 2, then 0, which ends the loop.
        char buffer[7];  // small, so that reads go in several pieces
        for (std::size_t n; (n = f->read(buffer, sizeof buffer)) > 0;) out.append(buffer, n);
        f->close();
        return out;
    }
    // Names in a host folder, to show that nothing was left behind.
    static std::set<std::string> namesIn(const fs::path& folder) {
        std::set<std::string> names;
        // Lists one level only. The tests use it to show that no temporary or stray file is left
        // behind.
        for (const auto& e : fs::directory_iterator(folder)) names.insert(e.path().filename().string());
        return names;
    }
};

struct OpenErrorCase {
    const char* path;
    OpenMode mode;
    int error;
};

// Three kinds of failure. A missing file in a folder that exists gives kFileNotFound. A missing
// folder or drive, a file used as a folder, a trailing backslash or an empty path gives
// kPathNotFound. Something that exists but is not a regular file, such as a folder, a pipe or a
// device, gives kPathFileAccessError, whatever the mode or letter case.
const OpenErrorCase kOpenErrors[] = {
    {"C:\\Windows\\System\\NOPE.DLL", OpenMode::Input, kFileNotFound},
    {"C:\\Windows\\System\\NOPE.DLL", OpenMode::BinaryRead, kFileNotFound},
    {"C:\\Windows\\System\\dangling", OpenMode::Input, kFileNotFound},
    {"C:\\Nope\\x.dll", OpenMode::Input, kPathNotFound},
    {"C:\\Nope\\x.dll", OpenMode::BinaryRead, kPathNotFound},
    {"C:\\Nope\\x.dll", OpenMode::Binary, kPathNotFound},
    {"C:\\Nope\\x.dll", OpenMode::Output, kPathNotFound},
    {"C:\\Nope\\x.dll", OpenMode::Append, kPathNotFound},
    {"C:\\file.txt\\x.dll", OpenMode::Input, kPathNotFound},  // a file where a folder should be
    {"C:\\file.txt\\x.dll", OpenMode::Output, kPathNotFound},
    {"C:\\Windows\\System\\USER.DLL\\", OpenMode::Input, kPathNotFound},
    {"Q:\\x.dll", OpenMode::Input, kPathNotFound},
    {"Q:\\x.dll", OpenMode::Output, kPathNotFound},
    {"", OpenMode::Input, kPathNotFound},
    {"C:\\Windows\\System\\Sub", OpenMode::Input, kPathFileAccessError},  // a folder
    {"C:\\Windows\\System\\sub", OpenMode::BinaryRead, kPathFileAccessError},
    {"C:\\Windows\\System\\Sub", OpenMode::Binary, kPathFileAccessError},
    {"C:\\Windows\\System\\Sub", OpenMode::Output, kPathFileAccessError},
    {"C:\\Windows\\System\\Sub", OpenMode::Append, kPathFileAccessError},
    {"C:\\Windows\\System\\SubLink", OpenMode::Input, kPathFileAccessError},
    {"C:\\Windows\\System\\loop", OpenMode::Input, kPathFileAccessError},
    {"C:\\Windows\\System\\loop", OpenMode::Binary, kPathFileAccessError},
    {"Z:\\dev\\null", OpenMode::BinaryRead, kPathFileAccessError},  // not a regular file
};

TEST_F(LinuxFileSystemTest, OpenFailuresCarryTheirNumbers) {
    for (const auto& c : kOpenErrors) {
        SCOPED_TRACE(std::string(c.path) + " mode " + std::to_string(static_cast<int>(c.mode)));
        // The opened file, if any, is dropped at once; only the thrown number matters here.
        EXPECT_EQ(errorOf([&] { files.open(c.path, c.mode); }), c.error);
    }
    // Nothing was created on the way.
    EXPECT_FALSE(fs::exists(t.driveC() / "Nope"));
    // Failed opens in Output or Append mode make no missing folder on the way.
    EXPECT_FALSE(fs::exists(t.system() / "nowhere"));
}

TEST_F(LinuxFileSystemTest, APipeFailsInsteadOfBlocking) {
    ASSERT_EQ(::mkfifo((t.system() / "pipe.dll").c_str(), 0644), 0);
    // The name differs in letter case from the host pipe. Opening it must report an error at once,
    // not wait for a writer.
    EXPECT_EQ(errorOf([&] { files.open("C:\\Windows\\System\\PIPE.DLL", OpenMode::BinaryRead); }),
              kPathFileAccessError);
}

TEST_F(LinuxFileSystemTest, ReadsAFileNamedInAnyLetterCase) {
    EXPECT_EQ(readAll("c:\\windows\\system\\user.dll"), "user");
    EXPECT_EQ(readAll("C:\\WINDOWS\\SYSTEM\\MIXED.DRV", OpenMode::Input), "mixed drv");
    EXPECT_EQ(readAll("E:\\System\\caf\xC9.dll"), "cafe");
    auto f = files.open("C:\\Windows\\System\\Mixed.Drv", OpenMode::BinaryRead);
    EXPECT_EQ(f->length(), 9u);
    char buffer[64];
    // read returns the bytes it actually read: 9 of the 64 asked for, then 0 at the end.
    EXPECT_EQ(f->read(buffer, sizeof buffer), 9u);  // fills as far as the file goes
    EXPECT_EQ(f->read(buffer, sizeof buffer), 0u);
    // A file opened BinaryRead refuses writes. After close, reads fail with kBadFileNameOrNumber,
    // and a second close must not throw.
    EXPECT_EQ(errorOf([&] { f->write("x"); }), kBadFileMode);
    f->close();
    f->close();  // a second close does nothing
    EXPECT_EQ(errorOf([&] { f->read(buffer, 1); }), kBadFileNameOrNumber);
}

// The open's own look at the file answers the first length; every later one looks again.
TEST_F(LinuxFileSystemTest, TheLengthFollowsAFileThatGrowsOrIsWrittenWhileOpen) {
    auto reader = files.open("C:\\Windows\\System\\USER.DLL", OpenMode::BinaryRead);
    EXPECT_EQ(reader->length(), 4u);
    TempPrefix::write(t.system() / "USER.DLL", "user grown");
    // The file is rewritten through its host path while open; the length goes from 4 to the 10
    // bytes of "user grown".
    EXPECT_EQ(reader->length(), 10u);
    reader->close();

    TempPrefix::write(t.driveC() / "Data" / "grow.bin", "abc");
    // Binary mode keeps the existing "abc". Writing "abcdef" from the start overwrites it and
    // extends the file to 6 bytes.
    auto writer = files.open("C:\\Data\\grow.bin", OpenMode::Binary);
    writer->write("abcdef");
    EXPECT_EQ(writer->length(), 6u);
    writer->close();
}

// The path is looked up again at every open, so a folder renamed away and recreated, even under
// other letters, is the one read.
TEST_F(LinuxFileSystemTest, ReadsFromTheFolderAPathNamesNowAfterTheFolderWasReplaced) {
    ASSERT_EQ(readAll("C:\\Windows\\System\\USER.DLL"), "user");
    // Replaced under the same name, then under a name in other letters: each read finds the new one.
    fs::rename(t.system(), t.driveC() / "Windows" / "Old");
    fs::create_directory(t.system());
    TempPrefix::write(t.system() / "USER.DLL", "same name");
    EXPECT_EQ(readAll("C:\\Windows\\System\\USER.DLL"), "same name");
    fs::remove_all(t.system());
    fs::create_directory(t.driveC() / "Windows" / "SYSTEM");
    TempPrefix::write(t.driveC() / "Windows" / "SYSTEM" / "user.dll", "other case");
    EXPECT_EQ(readAll("C:\\Windows\\System\\USER.DLL"), "other case");
    fs::remove_all(t.driveC() / "Windows" / "SYSTEM");
    // With no System folder left at all, the failure is the missing path, not a missing file.
    EXPECT_EQ(errorOf([&] { files.open("C:\\Windows\\System\\USER.DLL", OpenMode::BinaryRead); }), kPathNotFound);
}

// A reader of a folder's files in order opens each as open(folder + name) would: the same bytes,
// or the same error.
TEST_F(LinuxFileSystemTest, FilesReadInOrderOpenAsTheirPathsDo) {
    ASSERT_EQ(::mkfifo((t.system() / "pipe.dll").c_str(), 0644), 0);
    // Matching names, case variants, a missing file, a folder, a pipe, relative parts and an empty
    // name are all compared against open.
    const std::vector<std::string> names = {"USER.DLL",          "user.dll", "GDI.DLL",  "Mixed.Drv", "caf\xC9.dll",
                                            "NOPE.DLL",          "Sub",      "PIPE.DLL", "dangling",  "loop",
                                            "Sub\\..\\USER.DLL", "..",       ".",        ""};
    // Folds either the bytes read or "error N" into one string, so the two ways of opening can be
    // compared with one EXPECT_EQ.
    const auto outcome = [&](const std::function<std::unique_ptr<File>()>& open) {
        std::string result;
        const int error = errorOf([&] {
            auto f = open();
            char buffer[64];
            for (std::size_t n; (n = f->read(buffer, sizeof buffer)) > 0;) result.append(buffer, n);
            f->close();
        });
        return error != 0 ? "error " + std::to_string(error) : result;
    };
    std::vector<DirEntry> entries;
    for (const auto& name : names) entries.push_back(DirEntry{name});
    std::vector<const DirEntry*> listed;
    for (const auto& entry : entries) listed.push_back(&entry);
    // Two spellings of one folder and a missing folder. For the missing one, every name must fail
    // just as open does.
    for (const std::string folder : {"C:\\Windows\\System\\", "c:\\WINDOWS\\system\\", "C:\\Nope\\"}) {
        // The reader gets pointers into entries, which must outlive it; the vector of pointers
        // itself is passed as a copy.
        auto reader = files.readInOrder(folder, std::vector<const DirEntry*>(listed));
        for (std::size_t i = 0; i < names.size(); ++i) {
            SCOPED_TRACE(folder + names[i]);
            EXPECT_EQ(outcome([&] { return reader->open(i); }),
                      outcome([&] { return files.open(folder + names[i], OpenMode::BinaryRead); }));
        }
    }
    // A reader made before the folder is replaced still opens from whatever folder the path names
    // at the time of the open.
    auto reader = files.readInOrder("C:\\Windows\\System\\", {listed[0]});
    EXPECT_EQ(outcome([&] { return reader->open(0); }), "user");
    // The folder put in the listed one's place is the one read, as by its path.
    fs::rename(t.system(), t.driveC() / "Windows" / "Old");
    fs::create_directory(t.system());
    TempPrefix::write(t.system() / "USER.DLL", "same name");
    EXPECT_EQ(outcome([&] { return reader->open(0); }), "same name");
}

TEST_F(LinuxFileSystemTest, OutputCreatesOrEmptiesAndKeepsTheHostFoldersCase) {
    // The existing folders are matched in any case, while the new file takes the name as given. No
    // "WINDOWS" folder is created.
    auto f = files.open("C:\\WINDOWS\\SYSTEM\\NewFile.TXT", OpenMode::Output);
    f->write("first");
    f->write(" line");
    // 5 bytes of "first" plus 5 of " line".
    EXPECT_EQ(f->length(), 10u);
    char c;
    EXPECT_EQ(errorOf([&] { f->read(&c, 1); }), kBadFileMode);
    f->close();
    EXPECT_EQ(TempPrefix::read(t.system() / "NewFile.TXT"), "first line");
    EXPECT_FALSE(fs::exists(t.driveC() / "WINDOWS"));

    // Opening under other letters finds the same host file, and Output empties it before "new" is
    // written.
    f = files.open("c:\\windows\\system\\newfile.txt", OpenMode::Output);
    f->write("new");
    f->close();
    EXPECT_EQ(TempPrefix::read(t.system() / "NewFile.TXT"), "new");
}

TEST_F(LinuxFileSystemTest, AppendAddsAtTheEnd) {
    for (const char* part : {"abc", "def"}) {
        // The first Append creates the missing file, and the second adds to its end, giving
        // "abcdef".
        auto f = files.open("C:\\Data\\log.txt", OpenMode::Append);
        f->write(part);
        f->close();
    }
    EXPECT_EQ(TempPrefix::read(t.driveC() / "Data" / "log.txt"), "abcdef");
}

TEST_F(LinuxFileSystemTest, BinaryCreatesAMissingFileAndReadsAndWritesInPlace) {
    auto f = files.open("C:\\Data\\Empty.bin", OpenMode::Binary);
    EXPECT_EQ(f->length(), 0u);
    f->close();
    ASSERT_TRUE(fs::exists(t.driveC() / "Data" / "Empty.bin"));
    EXPECT_EQ(fs::file_size(t.driveC() / "Data" / "Empty.bin"), 0u);

    TempPrefix::write(t.driveC() / "Data" / "hello.bin", "hello");
    // The ".." climbs back to the drive root before "Data" is matched. Two bytes are read, and the
    // write at position 2 replaces "ll" with "XY", giving "heXYo".
    f = files.open("C:\\DATA\\..\\Data\\HELLO.BIN", OpenMode::Binary);
    char buffer[2];
    ASSERT_EQ(f->read(buffer, 2), 2u);
    f->write("XY");
    f->close();
    EXPECT_EQ(TempPrefix::read(t.driveC() / "Data" / "hello.bin"), "heXYo");
}

TEST_F(LinuxFileSystemTest, PermissionsAreEnforcedForAnOrdinaryUser) {
    const fs::path locked = t.driveC() / "Locked";
    fs::create_directory(locked);
    TempPrefix::write(locked / "old.ini", "old");
    TempPrefix::write(t.driveC() / "secret.dat", "secret");
    // Set-up for the tests below: secret.dat has no permissions, Locked is read-only (0555), and
    // Closed has no permissions.
    fs::permissions(t.driveC() / "secret.dat", fs::perms::none);
    fs::permissions(locked, fs::perms(0555));
    fs::create_directory(t.driveC() / "Closed");
    fs::permissions(t.driveC() / "Closed", fs::perms::none);

    EXPECT_EQ(runUnprivileged([&] { return errorOf([&] { files.open("C:\\secret.dat", OpenMode::Input); }); }),
              kPermissionDenied);
    EXPECT_EQ(runUnprivileged([&] { return errorOf([&] { files.open("C:\\Locked\\new.txt", OpenMode::Output); }); }),
              kPermissionDenied);
    EXPECT_EQ(runUnprivileged([&] { return errorOf([&] { files.open("C:\\Locked\\new.bin", OpenMode::Binary); }); }),
              kPermissionDenied);
    EXPECT_EQ(runUnprivileged([&] { return errorOf([&] { files.open("C:\\Locked\\new.txt", OpenMode::Append); }); }),
              kPermissionDenied);
    EXPECT_EQ(runUnprivileged([&] { return errorOf([&] { files.replaceFile("C:\\Locked\\OLD.INI", "new"); }); }),
              kPermissionDenied);
    // A folder the user may not read lists as no value, so the body returns 0.
    EXPECT_EQ(runUnprivileged([&] { return files.listFolder("C:\\Closed").has_value() ? 1 : 0; }), 0);
    // A read-only file still opens in Binary mode for reading; writing it is the access error.
    EXPECT_EQ(runUnprivileged([&] {
                  auto f = files.open("C:\\Windows\\System\\RO.DLL", OpenMode::Binary);
                  char buffer[4];
                  if (f->read(buffer, sizeof buffer) != 4) return 1;
                  return errorOf([&] { f->write("x"); });
              }),
              kPathFileAccessError);

    // The refused writes left old.ini unchanged and added no file to Locked.
    EXPECT_EQ(TempPrefix::read(locked / "old.ini"), "old");
    fs::permissions(locked, fs::perms(0755));
    EXPECT_EQ(namesIn(locked), std::set<std::string>{"old.ini"});
}

TEST_F(LinuxFileSystemTest, AFullDiskFailsTheWrite) {
    TempPrefix::write(t.driveC() / "Data" / "db.ini", "old content");
    const std::string big(std::size_t{64} * 1024, 'x');
    // Under a 4096-byte size limit, writing 64 KiB must fail as kDiskFull for both a plain write
    // and replaceFile.
    EXPECT_EQ(runWithFileSizeLimit(4096,
                                   [&] {
                                       auto f = files.open("C:\\Data\\out.txt", OpenMode::Output);
                                       return errorOf([&] { f->write(big); });
                                   }),
              kDiskFull);
    EXPECT_EQ(runWithFileSizeLimit(4096, [&] { return errorOf([&] { files.replaceFile("C:\\Data\\db.ini", big); }); }),
              kDiskFull);
    // replaceFile failed before its rename, so db.ini keeps its old bytes.
    EXPECT_EQ(TempPrefix::read(t.driveC() / "Data" / "db.ini"), "old content");
    // out.txt exists because the Output open created it before the write failed; replaceFile left
    // no temporary.
    EXPECT_EQ(namesIn(t.driveC() / "Data"), (std::set<std::string>{"db.ini", "out.txt", "x.txt"}));
}

TEST_F(LinuxFileSystemTest, FileLengthByPath) {
    EXPECT_EQ(files.fileLength("c:\\windows\\system\\USER.dll"), 4u);
    // A folder's length reads as 0.
    EXPECT_EQ(files.fileLength("C:\\Windows\\System\\Sub"), 0u);
    for (const char* missing : {"C:\\Windows\\System\\NOPE.DLL", "C:\\Nope\\x", "C:\\Windows\\System\\dangling",
                                "Q:\\x", "C:\\file.txt\\x"}) {
        SCOPED_TRACE(missing);
        // Unlike open, every kind of missing path gives the same kFileNotFound here.
        EXPECT_EQ(errorOf([&] { files.fileLength(missing); }), kFileNotFound);
    }
}

TEST_F(LinuxFileSystemTest, ListsAFolderWithAttributesAndWindowsNames) {
    const auto listed = files.listFolder("c:\\WINDOWS\\system\\");
    ASSERT_TRUE(listed.has_value());
    std::map<std::string, std::uint32_t> got;
    // emplace reports false on a repeated name, so each listed name must appear once.
    for (const auto& e : *listed) EXPECT_TRUE(got.emplace(e.name, e.attributes).second) << e.name;
    // A leading dot lists as hidden, and folders list as directories. Every other entry here is
    // normal.
    const std::map<std::string, std::uint32_t> expected = {
        {"USER.DLL", kAttrNormal}, {"gdi.dll", kAttrNormal},  {"Mixed.Drv", kAttrNormal},  {".hidden", kAttrHidden},
        {"ro.dll", kAttrNormal},   {"Sub", kAttrDirectory},   {"SubLink", kAttrDirectory}, {"loop", kAttrNormal},
        {"dangling", kAttrNormal}, {"bad?.dll", kAttrNormal}, {"??.dll", kAttrNormal},     {"caf\xE9.dll", kAttrNormal},
    };
    EXPECT_EQ(got, expected);

    // "C:" with no backslash lists the drive root. "DATA" and "Data" are separate host folders and
    // both appear.
    const auto root = files.listFolder("C:");
    ASSERT_TRUE(root.has_value());
    std::set<std::string> names;
    for (const auto& e : *root) names.insert(e.name);
    EXPECT_EQ(names, (std::set<std::string>{"DATA", "Data", "Windows", "file.txt"}));
}

TEST_F(LinuxFileSystemTest, NamesAWindowsPathCannotHoldCannotPlantLinesOrReachOtherPaths) {
    fs::create_directories(t.driveC() / "Planted");
    TempPrefix::write(t.driveC() / "Planted" / "a\r\nKERNEL32.DLL=forged*E\r\nz.dll", "x");
    TempPrefix::write(t.driveC() / "Planted" / "..\\file.txt", "y");
    const auto listed = files.listFolder("C:\\Planted");
    ASSERT_TRUE(listed.has_value());
    std::set<std::string> names;
    for (const auto& e : *listed) names.insert(e.name);
    // Each carriage return, line feed and backslash in a host name shows as "?". For example,
    // "..\\file.txt" lists as "..?file.txt", so a listed name cannot carry a line break or a path
    // separator.
    EXPECT_EQ(names, (std::set<std::string>{"a??KERNEL32.DLL=forged*E??z.dll", "..?file.txt"}));
    for (const auto& name : names) {
        // A "?" never matches the host's byte, so no listed form of these names opens.
        EXPECT_NE(errorOf([&] { files.open("C:\\Planted\\" + name, OpenMode::BinaryRead); }), 0) << name;
    }
}

TEST_F(LinuxFileSystemTest, APrivateFileStaysPrivateWhenReplaced) {
    const fs::path host = t.driveC() / "secret.dat";
    TempPrefix::write(host, "old");
    fs::permissions(host,
                    fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read | fs::perms::others_read);
    // makePrivate clears the group and other bits, turning 0644 into 0600. The replace then keeps
    // 0600, and a missing file returns false.
    ASSERT_TRUE(files.makePrivate("C:\\SECRET.DAT"));
    EXPECT_EQ(fs::status(host).permissions(), fs::perms::owner_read | fs::perms::owner_write);
    files.replaceFile("C:\\secret.dat", "new");
    EXPECT_EQ(fs::status(host).permissions(), fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_EQ(TempPrefix::read(host), "new");
    EXPECT_FALSE(files.makePrivate("C:\\missing.dat"));
}

TEST_F(LinuxFileSystemTest, EveryFileSavedIsPrivateWhateverTheUmaskOrItsModeBefore) {
    // With the umask cleared, nothing masks the mode of a new file, so 0600 must come from
    // replaceFile itself, both for a new file and for one that was 0644.
    const mode_t umask = ::umask(0);
    const fs::path readable = t.driveC() / "readable.dat";
    TempPrefix::write(readable, "old");
    fs::permissions(readable, fs::perms(0644));
    files.replaceFile("C:\\new.dat", "created");
    files.replaceFile("C:\\readable.dat", "replaced");
    ::umask(umask);
    for (const fs::path& host : {t.driveC() / "new.dat", readable}) {
        EXPECT_EQ(fs::status(host).permissions(), fs::perms(0600)) << host;
    }
    EXPECT_EQ(TempPrefix::read(readable), "replaced");
}

TEST_F(LinuxFileSystemTest, AFolderThatCannotBeListedIsNone) {
    // A missing folder, a file, "loop" and a missing drive all list as no value.
    for (const char* folder : {"C:\\Nope", "C:\\file.txt", "C:\\Windows\\System\\loop", "Q:\\"}) {
        SCOPED_TRACE(folder);
        EXPECT_FALSE(files.listFolder(folder).has_value());
    }
}

TEST_F(LinuxFileSystemTest, ReplaceCreatesOrReplacesWholeFiles) {
    files.replaceFile("C:\\Data\\new.ini", "[a]\r\nk=v\r\n");
    EXPECT_EQ(TempPrefix::read(t.driveC() / "Data" / "new.ini"), "[a]\r\nk=v\r\n");

    const fs::path old = t.driveC() / "Data" / "x.txt";
    fs::permissions(old, fs::perms(0640));
    struct stat before {};
    ASSERT_EQ(::stat(old.c_str(), &before), 0);
    files.replaceFile("c:\\DATA\\..\\data\\X.TXT", "replaced");  // "data" is "DATA" by byte order
    files.replaceFile("C:\\Data\\X.TXT", "replaced");
    struct stat after {};
    ASSERT_EQ(::stat(old.c_str(), &after), 0);
    EXPECT_EQ(TempPrefix::read(old), "replaced");
    EXPECT_EQ(after.st_mode & 07777, 0600u);  // saved files are private
    // A different inode shows the old file was replaced by another file, not rewritten in place.
    EXPECT_NE(after.st_ino, before.st_ino);   // a new file renamed into place, not rewritten
    // The first replace, made through "DATA\\..\\data", reached the DATA folder.
    EXPECT_EQ(TempPrefix::read(t.driveC() / "DATA" / "x.txt"), "replaced");
    // Neither replace left a temporary in Data.
    EXPECT_EQ(namesIn(t.driveC() / "Data"), (std::set<std::string>{"new.ini", "x.txt"}));
}

// isShared is true for a file with a second hard link or another owner. It is false for a symbolic
// link, a missing file, or a file whose other link is gone.
TEST_F(LinuxFileSystemTest, AFileAnotherUserOwnsOrThatHasASecondNameIsShared) {
    const fs::path data = t.driveC() / "Data";
    TempPrefix::write(data / "own.dat", "mine");
    TempPrefix::write(data / "linked.dat", "mine");
    fs::create_hard_link(data / "linked.dat", t.root() / "elsewhere.dat");
    fs::create_symlink(data / "own.dat", data / "link.dat");

    EXPECT_FALSE(files.isShared("C:\\Data\\own.dat"));
    EXPECT_TRUE(files.isShared("C:\\Data\\linked.dat"));
    EXPECT_FALSE(files.isShared("C:\\Data\\link.dat")) << "a symbolic link is refused as a link";
    EXPECT_FALSE(files.isShared("C:\\Data\\missing.dat"));
    // Its other name gone, the file is the user's alone again.
    fs::remove(t.root() / "elsewhere.dat");
    EXPECT_FALSE(files.isShared("C:\\Data\\linked.dat"));

    if (::geteuid() != 0) GTEST_SKIP() << "only root can give a file to another user";
    TempPrefix::write(data / "theirs.dat", "theirs");
    // Gives the file to another user id and leaves its group unchanged, which needs root.
    ASSERT_EQ(::chown((data / "theirs.dat").c_str(), 65534, static_cast<gid_t>(-1)), 0);
    EXPECT_TRUE(files.isShared("C:\\Data\\theirs.dat"));
}

// For a link that points outside or to nothing, isLink is true. makePrivate, replaceFile and
// writes in Output, Append and Binary modes all refuse it, and the link, its target's bytes and
// its target's mode stay as they were.
TEST_F(LinuxFileSystemTest, ALinkAtAPathIsNeverWrittenThroughNorHasItsTargetsModeChanged) {
    // Whoever may put links in the folder must not choose which file is written or loses its readers.
    const fs::path outside = t.root() / "outside.txt";
    TempPrefix::write(outside, "outside");
    fs::permissions(outside, fs::perms(0644));
    const fs::path data = t.driveC() / "Data";
    fs::create_symlink(outside, data / "link.dat");
    fs::create_symlink(t.root() / "made-by-link", data / "dangling.dat");

    for (const char* name : {"link.dat", "dangling.dat"}) {
        const std::string path = std::string("C:\\Data\\") + name;
        SCOPED_TRACE(path);
        EXPECT_TRUE(files.isLink(path));
        EXPECT_FALSE(files.makePrivate(path));
        EXPECT_EQ(errorOf([&] { files.replaceFile(path, "new"); }), kPathFileAccessError);
        for (const OpenMode mode : {OpenMode::Output, OpenMode::Append, OpenMode::Binary}) {
            // errorOf covers both an open that throws and a write that throws after the open
            // succeeded.
            EXPECT_EQ(errorOf([&] { files.open(path, mode)->write("new"); }), kPathFileAccessError);
        }
        EXPECT_TRUE(fs::is_symlink(data / name));
    }
    EXPECT_EQ(TempPrefix::read(outside), "outside");
    EXPECT_EQ(fs::status(outside).permissions(), fs::perms(0644));
    EXPECT_FALSE(fs::exists(t.root() / "made-by-link"));
    EXPECT_EQ(namesIn(data), (std::set<std::string>{"dangling.dat", "link.dat", "x.txt"}));
    EXPECT_FALSE(files.isLink("C:\\Data\\x.txt"));
    EXPECT_FALSE(files.isLink("C:\\Data\\missing.dat"));
}

// Each rejected name below differs from a real temporary in one part, which shows the shape
// removeStaleTemporaries accepts. It takes only hidden regular files named after the target,
// carrying a decimal process id, two dash-separated numbers and ".tmp", in the target's own
// folder. It removes one only when its process is gone or is this process.
TEST_F(LinuxFileSystemTest, StaleTemporariesOfKilledWritersAreRemovedAndALiveWritersAreKept) {
    const fs::path data = t.driveC() / "Data";
    const std::string target = "C:\\Data\\x.txt";
    // A writer killed after its temporary file was complete, just before the rename.
    const pid_t killed = ::fork();
    ASSERT_GE(killed, 0);
    if (killed == 0) {
        files.beforeReplaceCommit = [](const fs::path&) { ::raise(SIGKILL); };
        try {
            files.replaceFile(target, "secret");
        } catch (...) {
        }
        ::_exit(1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(killed, &status, 0), killed);
    ASSERT_TRUE(WIFSIGNALED(status));
    auto names = namesIn(data);
    names.erase("x.txt");
    // Besides x.txt, only the killed writer's temporary may be in the folder.
    ASSERT_EQ(names.size(), 1u) << "the killed writer's temporary file";
    const std::string killedWriters = *names.begin();

    // A writer still at work, held just before its rename until the pipe is written.
    int hold[2];
    // The child closes the write end and blocks in the hook until the parent writes one byte;
    // reads cut short by a signal are retried.
    ASSERT_EQ(::pipe(hold), 0);
    const pid_t live = ::fork();
    ASSERT_GE(live, 0);
    if (live == 0) {
        ::close(hold[1]);
        files.beforeReplaceCommit = [&](const fs::path&) {
            char c;
            while (::read(hold[0], &c, 1) < 0 && errno == EINTR) {
            }
        };
        try {
            files.replaceFile(target, "live");
        } catch (...) {
            ::_exit(1);
        }
        ::_exit(0);
    }
    ::close(hold[0]);
    // Waits up to about ten seconds, 1 ms at a time, for the live writer's temporary to appear as
    // the third name.
    for (int wait = 0; wait < 10000 && namesIn(data).size() < 3; ++wait) ::usleep(1000);
    ASSERT_EQ(namesIn(data).size(), 3u) << "the live writer's temporary file";

    // Names that are not ours, or are ours but no file, stay.
    const std::string dead = std::to_string(killed);
    const fs::path outside = t.root() / "outside.txt";
    TempPrefix::write(outside, "outside");
    const std::set<std::string> others = {
        ".other.txt." + dead + "-0-1.tmp",  // another file's
        "x.txt." + dead + "-0-1.tmp",       // not hidden
        ".x.txt." + dead + "-0-1.bak",     ".x.txt.12a-0-1.tmp",
        ".x.txt." + dead + "-0.tmp",       ".x.txt." + dead + "-0-1z.tmp",
    };
    for (const auto& name : others) TempPrefix::write(data / name, "not ours");
    // A link and a folder carrying a valid temporary name are not regular files, so they stay.
    fs::create_symlink(outside, data / (".x.txt." + dead + "-1-2.tmp"));
    fs::create_directory(data / (".x.txt." + dead + "-1-3.tmp"));
    // The same name in another folder stays, because only the target's own folder is tidied.
    TempPrefix::write(t.driveC() / "DATA" / (".x.txt." + dead + "-0-1.tmp"), "another folder's");
    // This process writes nothing while it tidies: a name of its own comes from an earlier process.
    TempPrefix::write(data / (".x.txt." + std::to_string(::getpid()) + "-0-1.tmp"), "earlier");

    const auto before = namesIn(data);
    // 2 = the killed writer's temporary plus the one named with this process's id; the live
    // writer's temporary is kept.
    EXPECT_EQ(files.removeStaleTemporaries("C:\\Data\\X.TXT"), 2);
    const auto after = namesIn(data);
    std::set<std::string> removed;
    std::set_difference(before.begin(), before.end(), after.begin(), after.end(),
                        std::inserter(removed, removed.end()));
    EXPECT_EQ(removed, (std::set<std::string>{killedWriters, ".x.txt." + std::to_string(::getpid()) + "-0-1.tmp"}));
    EXPECT_EQ(TempPrefix::read(outside), "outside");
    EXPECT_TRUE(fs::exists(t.driveC() / "DATA" / (".x.txt." + dead + "-0-1.tmp")));

    // The live writer finishes its replacement undisturbed.
    ASSERT_EQ(::write(hold[1], "x", 1), 1);
    ::close(hold[1]);
    ASSERT_EQ(::waitpid(live, &status, 0), live);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(TempPrefix::read(data / "x.txt"), "live");
    // A target in a missing folder removes nothing and returns 0.
    EXPECT_EQ(files.removeStaleTemporaries("C:\\Missing\\x.txt"), 0);
}

// Not a RuntimeError, so errorOf would not catch it. It leaves replaceFile from inside the hook
// and is checked with EXPECT_THROW.
struct SimulatedCrash {};

TEST_F(LinuxFileSystemTest, ACrashBeforeTheRenameLeavesTheOldFileAndNoTemporary) {
    const fs::path target = t.driveC() / "Data" / "x.txt";
    const auto namesBefore = namesIn(target.parent_path());
    const std::string content(100000, 'n');
    bool reached = false;
    // The hook receives the temporary's path, and at that point the new content is complete while
    // the target is unchanged.
    files.beforeReplaceCommit = [&](const fs::path& temporary) {
        reached = true;
        // At this moment the new version is complete beside the untouched old one.
        EXPECT_EQ(temporary.parent_path(), target.parent_path());
        EXPECT_EQ(TempPrefix::read(temporary), content);
        EXPECT_EQ(TempPrefix::read(target), "mixed");
        throw SimulatedCrash{};
    };
    EXPECT_THROW(files.replaceFile("C:\\Data\\x.txt", content), SimulatedCrash);
    EXPECT_TRUE(reached);
    EXPECT_EQ(TempPrefix::read(target), "mixed");
    // After the crash the temporary is gone, and the folder holds exactly the names it had before.
    EXPECT_EQ(namesIn(target.parent_path()), namesBefore);
}

TEST_F(LinuxFileSystemTest, AFailedRenameRemovesTheTemporary) {
    const fs::path target = t.driveC() / "Data" / "x.txt";
    // Turns the target into a folder that is not empty, so the rename fails and reports
    // kPathFileAccessError.
    files.beforeReplaceCommit = [&](const fs::path&) {
        // A folder that is not empty cannot be renamed over.
        fs::remove(target);
        fs::create_directories(target / "inside");
    };
    EXPECT_EQ(errorOf([&] { files.replaceFile("C:\\Data\\x.txt", "new"); }), kPathFileAccessError);
    // The failed rename removed the temporary and left the folder it could not replace.
    EXPECT_EQ(namesIn(target.parent_path()), std::set<std::string>{"x.txt"});
    EXPECT_TRUE(fs::is_directory(target / "inside"));
}

TEST_F(LinuxFileSystemTest, ReplaceRefusesWhatIsNotAFileInAnExistingFolder) {
    // A missing folder, a file used as a folder or a missing drive gives kPathNotFound. A folder,
    // or a path ending in a backslash, gives kPathFileAccessError. None of the attempts may leave
    // anything behind.
    const struct {
        const char* path;
        int error;
    } cases[] = {
        {"C:\\Nope\\a.ini", kPathNotFound},   {"C:\\file.txt\\a.ini", kPathNotFound},
        {"Q:\\a.ini", kPathNotFound},         {"C:\\Windows\\System\\Sub", kPathFileAccessError},
        {"C:\\Data\\", kPathFileAccessError},
    };
    const auto namesBefore = namesIn(t.system());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(errorOf([&] { files.replaceFile(c.path, "x"); }), c.error);
    }
    EXPECT_EQ(namesIn(t.system()), namesBefore);
    EXPECT_EQ(namesIn(t.driveC() / "Data"), std::set<std::string>{"x.txt"});
    EXPECT_FALSE(fs::exists(t.driveC() / "Nope"));
}

}  // namespace
}  // namespace korvalen::platform::linux_env
