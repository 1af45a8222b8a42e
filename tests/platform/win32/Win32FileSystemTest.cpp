/*
 * Tests Win32FileSystem on real files in a TestFolder scratch directory. The tests cover open
 * modes and the runtime error numbers that failures carry, folder listings with their attributes
 * and with names the ANSI code page cannot hold, and replacement writes through a temporary file.
 * Further tests cover the update lock on a companion file, removal of stale temporaries, private
 * access lists, and the detection of hard and symbolic links. Failures are observed as
 * RuntimeError numbers through errorOf and contents through readAll or folder.read. Access lists
 * are read back from the system with accessListOf and compared by ACE type, SID length and mask.
 */
#include "platform/win32/Win32FileSystem.h"
#include "Win32TestFolder.h"

#include <aclapi.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/ReplacementTemporaries.h"
#include "platform/RuntimeError.h"
#include "platform/win32/FilePrivacy.h"

namespace korvalen::platform::win32 {
namespace {

using testing::TestFolder;

// Returns 0 when the action throws nothing; exceptions other than RuntimeError pass through to the
// caller.
int errorOf(const std::function<void()>& action) {
    try {
        action();
    } catch (const RuntimeError& e) {
        return e.number();
    }
    return 0;
}

// A single read of at most 4096 bytes; the string shrinks to the count actually read.
std::string readAll(File& file) {
    std::string content(4096, '\0');
    content.resize(file.read(content.data(), content.size()));
    return content;
}

// The explicit entries of a file's access list: (SID as text, rights); protected: not inherited.
struct AccessList {
    bool isProtected = false;
    std::vector<std::pair<std::string, DWORD>> entries;
};

// Each entry's text is the ACE type and the SID's byte length joined by a colon, and the entry
// carries the mask; every ACE is read through the allowed-ACE layout.
AccessList accessListOf(const std::string& path) {
    AccessList list;
    PACL dacl = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (::GetNamedSecurityInfoA(path.c_str(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr, &dacl,
                                nullptr, &descriptor) != ERROR_SUCCESS) {
        // On failure this records a non-fatal test failure and returns an empty list that is not
        // protected.
        ADD_FAILURE() << "no security information for " << path;
        return list;
    }
    SECURITY_DESCRIPTOR_CONTROL control = 0;
    DWORD revision = 0;
    ::GetSecurityDescriptorControl(descriptor, &control, &revision);
    list.isProtected = (control & SE_DACL_PROTECTED) != 0;
    // A null DACL yields no entries.
    for (DWORD i = 0; dacl != nullptr && i < dacl->AceCount; ++i) {
        void* ace = nullptr;
        if (!::GetAce(dacl, i, &ace)) continue;
        auto* allowed = static_cast<ACCESS_ALLOWED_ACE*>(ace);
        list.entries.emplace_back(
            std::to_string(allowed->Header.AceType) + ":" + std::to_string(::GetLengthSid(&allowed->SidStart)),
            allowed->Mask);
    }
    ::LocalFree(descriptor);
    return list;
}

class Win32FileSystemTest : public ::testing::Test {
protected:
    TestFolder folder;
    Win32FileSystem files;
};

TEST_F(Win32FileSystemTest, ModesReadWriteAndAppendAsPromised) {
    const std::string path = folder / "data.txt";
    auto out = files.open(path, OpenMode::Output);
    out->write("first\r\n");
    // Reading a file opened for Output raises kBadFileMode, even with a zero count.
    EXPECT_EQ(errorOf([&] { out->read(nullptr, 0); }), kBadFileMode) << "an Output file cannot be read";
    out->close();
    auto append = files.open(path, OpenMode::Append);
    append->write("second\r\n");
    append->close();
    EXPECT_EQ(folder.read("data.txt"), "first\r\nsecond\r\n");

    auto in = files.open(path, OpenMode::Input);
    // 15 bytes: "first\r\n" has 7 and "second\r\n" has 8.
    EXPECT_EQ(in->length(), 15u);
    EXPECT_EQ(readAll(*in), "first\r\nsecond\r\n");
    EXPECT_EQ(errorOf([&] { in->write("x"); }), kBadFileMode);
    in->close();
    // Any use of a closed file raises kBadFileNameOrNumber.
    EXPECT_EQ(errorOf([&] { in->length(); }), kBadFileNameOrNumber) << "a closed file";
    in->close();  // closing twice does nothing

    // Output empties what was there; Binary reads and writes and creates a missing file.
    files.open(path, OpenMode::Output)->close();
    EXPECT_EQ(folder.read("data.txt"), "");
    auto binary = files.open(folder / "new.bin", OpenMode::Binary);
    // Built with an explicit length so that the leading NUL byte is written too.
    binary->write(std::string("\0\xff", 2));
    binary->close();
    EXPECT_EQ(files.fileLength(folder / "new.bin"), 2u);
}

TEST_F(Win32FileSystemTest, OpenFailuresCarryTheRuntimeNumbers) {
    ::CreateDirectoryA((folder / "sub").c_str(), nullptr);
    struct Case {
        std::string path;
        OpenMode mode;
        int error;
    };
    // Each case pairs a path and a mode with the runtime error number the open must raise.
    const std::vector<Case> cases = {
        {folder / "missing.txt", OpenMode::Input, kFileNotFound},
        {folder / "missing.txt", OpenMode::BinaryRead, kFileNotFound},
        {folder / "no\\such\\file.txt", OpenMode::Input, kPathNotFound},
        {folder / "no\\such\\file.txt", OpenMode::Output, kPathNotFound},
        {folder / "sub", OpenMode::Input, kPathFileAccessError},
        {folder / "sub", OpenMode::Output, kPathFileAccessError},
        // A device is not a file: a scan must never read one.
        {folder / "NUL", OpenMode::Input, kPathFileAccessError},
        {"NUL", OpenMode::Binary, kPathFileAccessError},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(errorOf([&] { files.open(c.path, c.mode); }), c.error) << c.path;
    }
    EXPECT_EQ(errorOf([&] { files.fileLength(folder / "missing.txt"); }), kFileNotFound);
    // Asking for the length of a folder returns 0 rather than raising.
    EXPECT_EQ(files.fileLength(folder / "sub"), 0u);
}

TEST_F(Win32FileSystemTest, BinaryOpensAFileThatMayOnlyBeReadForReadingOnly) {
    folder.write("locked.dat", "abc");
    // Another holder lets others read the file but not write it.
    const HANDLE holder = ::CreateFileA((folder / "locked.dat").c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                        OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(holder, INVALID_HANDLE_VALUE);
    // Binary falls back to read-only access: reading works, writing raises kPathFileAccessError,
    // and an Output open raises kPermissionDenied.
    auto file = files.open(folder / "locked.dat", OpenMode::Binary);
    EXPECT_EQ(readAll(*file), "abc");
    EXPECT_EQ(errorOf([&] { file->write("x"); }), kPathFileAccessError);
    EXPECT_EQ(errorOf([&] { files.open(folder / "locked.dat", OpenMode::Output); }), kPermissionDenied);
    file->close();
    ::CloseHandle(holder);
    EXPECT_EQ(folder.read("locked.dat"), "abc");
}

TEST_F(Win32FileSystemTest, ListingCarriesTheRealAttributes) {
    folder.write("plain.dll", "");
    folder.write("hidden.dll", "");
    folder.write("system.dll", "");
    folder.write("both.dll", "");
    folder.write("readonly.dll", "");
    ::CreateDirectoryA((folder / "Folder").c_str(), nullptr);
    ::SetFileAttributesA((folder / "hidden.dll").c_str(), FILE_ATTRIBUTE_HIDDEN);
    ::SetFileAttributesA((folder / "system.dll").c_str(), FILE_ATTRIBUTE_SYSTEM);
    ::SetFileAttributesA((folder / "both.dll").c_str(), FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM);
    ::SetFileAttributesA((folder / "readonly.dll").c_str(), FILE_ATTRIBUTE_READONLY);

    // The folder is given both with and without a trailing backslash, and both must list the same.
    for (const std::string& given : {folder.path(), folder.path() + "\\"}) {
        auto listing = files.listFolder(given);
        ASSERT_TRUE(listing) << given;
        std::vector<std::pair<std::string, std::uint32_t>> seen;
        for (const auto& entry : *listing) seen.emplace_back(entry.name, entry.attributes);
        std::sort(seen.begin(), seen.end());
        // Sorted by byte value, which puts "Folder" before "both.dll" because capitals come first.
        const std::vector<std::pair<std::string, std::uint32_t>> expected = {
            {"Folder", kAttrDirectory}, {"both.dll", kAttrHidden | kAttrSystem}, {"hidden.dll", kAttrHidden},
            {"plain.dll", kAttrNormal}, {"readonly.dll", kAttrReadOnly},         {"system.dll", kAttrSystem},
        };
        EXPECT_EQ(seen, expected) << "no \".\" or \"..\", every attribute as the system has it";
    }
    // An empty folder gives an engaged, empty listing, while a missing folder or a file gives none
    // at all.
    const auto empty = files.listFolder(folder / "Folder");
    EXPECT_TRUE(empty && empty->empty()) << "an empty folder lists nothing";
    EXPECT_FALSE(files.listFolder(folder / "missing"));
    EXPECT_FALSE(files.listFolder(folder / "plain.dll")) << "a file is not a folder";
}

// A name the code page cannot hold is listed with "?" and read by its real name; a file whose real
// name is the best-fit likeness ("Omega.dll") or the listed name is never read in its place.
TEST_F(Win32FileSystemTest, ANameOutsideTheCodePageIsListedWithAQuestionMarkAndReadAsItself) {
    // Creates the file through the wide API so that its name keeps characters the code page lacks;
    // the folder path is widened byte by byte.
    const auto writeWide = [&](const std::wstring& name, const std::string& content) {
        const std::wstring path = std::wstring(folder.path().begin(), folder.path().end()) + L"\\" + name;
        const HANDLE file =
            ::CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
        ASSERT_NE(file, INVALID_HANDLE_VALUE);
        DWORD written = 0;
        ::WriteFile(file, content.data(), static_cast<DWORD>(content.size()), &written, nullptr);
        ::CloseHandle(file);
    };
    // Four files: a name with a character the code page lacks, a plain name that such a character
    // could be mapped to, a name with characters beyond the code page (one of them outside the
    // basic plane), and a name the code page holds.
    writeWide(L"\u03A9mega.dll", "tampered omega");
    folder.write("Omega.dll", "best-fit namesake");
    writeWide(L"Caf\u00E9 \u4E2D\U0001F600.dll", "outside the plane");
    folder.write("Caf\xe9.dll", "held by the code page");

    const auto listing = files.listFolder(folder.path());
    ASSERT_TRUE(listing);
    std::vector<const DirEntry*> entries;
    for (const auto& entry : *listing) entries.push_back(&entry);
    // The reader gets the folder with a trailing backslash and the entry pointers; open(i) opens
    // entry i by its real name, not by the listed one.
    auto reader = files.readInOrder(folder.path() + "\\", std::vector<const DirEntry*>(entries));
    std::vector<std::pair<std::string, std::string>> seen;
    for (std::size_t i = 0; i < entries.size(); ++i) seen.emplace_back(entries[i]->name, readAll(*reader->open(i)));
    std::sort(seen.begin(), seen.end());
    // Each character the code page lacks becomes one "?", even the one that takes two UTF-16
    // units; each file still yields its own content.
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"?mega.dll", "tampered omega"},
        {"Caf\xe9 ??.dll", "outside the plane"},
        {"Caf\xe9.dll", "held by the code page"},
        {"Omega.dll", "best-fit namesake"},
    };
    EXPECT_EQ(seen, expected);

    // Gone since it was listed: unreadable, never its namesake.
    for (std::size_t i = 0; i < entries.size(); ++i) {
        if (entries[i]->name != "?mega.dll") continue;
        ASSERT_FALSE(entries[i]->realName.empty());
        ::DeleteFileW((std::wstring(folder.path().begin(), folder.path().end()) + L"\\\u03A9mega.dll").c_str());
        EXPECT_EQ(errorOf([&] { reader->open(i); }), kFileNotFound);
    }
}

TEST_F(Win32FileSystemTest, NamesDifferingInCaseAreOneFile) {
    // The system compares names without regard to case, so the upper-case name opens the same
    // file.
    EXPECT_EQ(files.nameCase(), NameCase::Ignored);
    folder.write("Korvalen.dat", "x");
    EXPECT_EQ(readAll(*files.open(folder / "KORVALEN.DAT", OpenMode::Input)), "x");
}

TEST_F(Win32FileSystemTest, ReplacementWritesWholeAndLeavesNothingBeside) {
    const std::string path = folder / "Integrity.dat";
    // Replacing a file that does not exist creates it.
    files.replaceFile(path, "new file\r\n");
    EXPECT_EQ(folder.read("Integrity.dat"), "new file\r\n");
    folder.write("Integrity.dat", "old\r\n");
    ::SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_HIDDEN);
    files.replaceFile(path, "replaced\r\n");
    EXPECT_EQ(folder.read("Integrity.dat"), "replaced\r\n");
    EXPECT_EQ(::GetFileAttributesA(path.c_str()) & FILE_ATTRIBUTE_HIDDEN, static_cast<DWORD>(FILE_ATTRIBUTE_HIDDEN))
        << "a hidden file stays hidden";
    // The listing includes hidden files, so one entry means that the replacement left no temporary
    // beside the target.
    EXPECT_EQ(files.listFolder(folder.path())->size(), 1u) << "no temporary file is left";

    // A missing folder gives kPathNotFound; a folder as the target gives kPathFileAccessError.
    EXPECT_EQ(errorOf([&] { files.replaceFile(folder / "missing\\x.dat", "x"); }), kPathNotFound);
    ::CreateDirectoryA((folder / "sub").c_str(), nullptr);
    EXPECT_EQ(errorOf([&] { files.replaceFile(folder / "sub", "x"); }), kPathFileAccessError);
}

// Another writer of the file (here another handle, as another process would hold) cannot lock it
// while the lock is held; the holder still reads and replaces the file, and replacing it does not
// end the lock.
TEST_F(Win32FileSystemTest, AnUpdateLockKeepsOtherWritersOutAcrossReplacements) {
    const std::string path = folder / "Integrity.dat";
    // The lock is held on a companion file beside the target, so replacing the target does not
    // touch it.
    const std::string companion = path + ".lock";
    // Opens the companion through a separate handle with full sharing and tries a non-blocking
    // exclusive lock on its first byte, releasing it at once if taken.
    auto anotherCanLock = [&] {
        const HANDLE other =
            ::CreateFileA(companion.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                          nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (other == INVALID_HANDLE_VALUE) {
            ADD_FAILURE() << "no companion file";
            return false;
        }
        OVERLAPPED at{};
        const bool locked = ::LockFileEx(other, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &at) != 0;
        if (locked) ::UnlockFileEx(other, 0, 1, 0, &at);
        ::CloseHandle(other);
        return locked;
    };
    {
        // The lock lasts as long as this object, which the block's closing brace ends.
        const auto lock = files.lockForUpdate(path);
        EXPECT_FALSE(anotherCanLock());
        files.replaceFile(path, "first\r\n");
        files.replaceFile(path, "second\r\n");
        auto in = files.open(path, OpenMode::BinaryRead);
        EXPECT_EQ(readAll(*in), "second\r\n");
        in->close();
        EXPECT_FALSE(anotherCanLock()) << "the lock outlives the replacements";
    }
    EXPECT_TRUE(anotherCanLock()) << "released with its holder";
    // The companion file is left hidden.
    EXPECT_NE(::GetFileAttributesA(companion.c_str()) & FILE_ATTRIBUTE_HIDDEN, 0u);
}

TEST_F(Win32FileSystemTest, ACrashBeforeTheMoveLeavesTheOldFile) {
    folder.write("Korvalen.dat", "old\r\n");
    std::string temporary;
    // The hook runs with the temporary's path after the new content is written and before the
    // move; throwing there stands for a crash at that point.
    files.beforeReplaceCommit = [&](const std::string& path) {
        temporary = path;
        // 5 is the length of "new\r\n".
        EXPECT_EQ(files.fileLength(path), 5u) << "the new content is complete before the move";
        throw std::runtime_error("crash");
    };
    EXPECT_THROW(files.replaceFile(folder / "Korvalen.dat", "new\r\n"), std::runtime_error);
    EXPECT_EQ(folder.read("Korvalen.dat"), "old\r\n");
    // The temporary is deleted even though the exception propagates.
    EXPECT_EQ(::GetFileAttributesA(temporary.c_str()), INVALID_FILE_ATTRIBUTES) << temporary;
}

TEST_F(Win32FileSystemTest, StaleTemporariesOfDeadWritersAreRemoved) {
    folder.write("Korvalen.dat", "x");
    // 999999999 is no running process; this process's own name counts as left by an earlier one.
    const std::string deadWriter = temporaryName("Korvalen.dat", 999999999u, 3, 0xabc);
    const std::string ownEarlier = temporaryName("Korvalen.dat", ::GetCurrentProcessId(), 1, 0x1);
    const std::string otherTarget = temporaryName("Integrity.dat", 999999999u, 1, 0x1);
    // A name not made by temporaryName, which must never be taken for a temporary.
    const std::string notOurs = ".Korvalen.dat.notes.tmp";
    for (const auto& name : {deadWriter, ownEarlier, otherTarget, notOurs}) folder.write(name, "partial");

    // A writer that is still running keeps its file: this one waits for input that never comes.
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION child{};
    // pause waits on standard input, which is the read end of a pipe nothing writes to, so the
    // child stays alive until it is terminated.
    std::string command = "cmd.exe /c pause";
    HANDLE readEnd = nullptr;
    HANDLE writeEnd = nullptr;
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    ASSERT_TRUE(::CreatePipe(&readEnd, &writeEnd, &inherit, 0));
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = readEnd;
    startup.hStdOutput = startup.hStdError = ::GetStdHandle(STD_OUTPUT_HANDLE);
    ASSERT_TRUE(::CreateProcessA(nullptr, command.data(), nullptr, nullptr, TRUE, CREATE_NO_WINDOW, nullptr, nullptr,
                                 &startup, &child));
    const std::string runningWriter = temporaryName("Korvalen.dat", child.dwProcessId, 1, 0x2);
    folder.write(runningWriter, "in progress");

    // Only two are removed, those of the dead writer and of this process: the others belong to
    // another target, are not temporary names, or belong to a writer that is still running.
    EXPECT_EQ(files.removeStaleTemporaries(folder / "Korvalen.dat"), 2);
    ::TerminateProcess(child.hProcess, 0);
    ::WaitForSingleObject(child.hProcess, 5000);
    // The handles are closed only after the child has been terminated and waited for.
    for (HANDLE h : {child.hProcess, child.hThread, readEnd, writeEnd}) ::CloseHandle(h);

    for (const auto& name : {deadWriter, ownEarlier}) EXPECT_EQ(folder.read(name), "<missing>") << name;
    for (const auto& name : {otherTarget, notOurs, runningWriter, std::string("Korvalen.dat")}) {
        EXPECT_NE(folder.read(name), "<missing>") << name;
    }
}

TEST(PrivateAccess, GrantsEverythingToTheCurrentUserAloneInheritingNothing) {
    // The descriptor must have a protected DACL with exactly one allowed ACE, granting
    // FILE_ALL_ACCESS, whose SID equals the user of this process's token.
    auto access = PrivateAccess::forCurrentUser();
    ASSERT_TRUE(access);
    auto* descriptor = access->attributes()->lpSecurityDescriptor;
    SECURITY_DESCRIPTOR_CONTROL control = 0;
    DWORD revision = 0;
    ASSERT_TRUE(::GetSecurityDescriptorControl(descriptor, &control, &revision));
    EXPECT_NE(control & SE_DACL_PROTECTED, 0);
    BOOL present = FALSE;
    BOOL defaulted = TRUE;
    PACL dacl = nullptr;
    ASSERT_TRUE(::GetSecurityDescriptorDacl(descriptor, &present, &dacl, &defaulted));
    ASSERT_TRUE(present && dacl != nullptr);
    ASSERT_EQ(dacl->AceCount, 1);
    void* ace = nullptr;
    ASSERT_TRUE(::GetAce(dacl, 0, &ace));
    auto* allowed = static_cast<ACCESS_ALLOWED_ACE*>(ace);
    EXPECT_EQ(allowed->Header.AceType, ACCESS_ALLOWED_ACE_TYPE);
    EXPECT_EQ(allowed->Mask, static_cast<DWORD>(FILE_ALL_ACCESS));

    HANDLE token = nullptr;
    ASSERT_TRUE(::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &token));
    // 256 bytes are asked for to hold the TOKEN_USER and the SID that follows it.
    std::vector<unsigned char> user(256);
    DWORD size = 0;
    ASSERT_TRUE(::GetTokenInformation(token, TokenUser, user.data(), static_cast<DWORD>(user.size()), &size));
    ::CloseHandle(token);
    EXPECT_TRUE(::EqualSid(&allowed->SidStart, reinterpret_cast<TOKEN_USER*>(user.data())->User.Sid));
}

TEST_F(Win32FileSystemTest, PrivateFileLetsOnlyTheUserInAndStaysPrivateWhenReplaced) {
    folder.write("Korvalen.dat", "secret");
    // makePrivate refuses a missing path and a folder.
    EXPECT_FALSE(files.makePrivate(folder / "missing.dat"));
    ::CreateDirectoryA((folder / "sub").c_str(), nullptr);
    EXPECT_FALSE(files.makePrivate(folder / "sub")) << "only files";

    ASSERT_TRUE(files.makePrivate(folder / "Korvalen.dat"));
    const AccessList after = accessListOf(folder / "Korvalen.dat");
    files.replaceFile(folder / "Korvalen.dat", "new secret");
    EXPECT_EQ(folder.read("Korvalen.dat"), "new secret");
    const AccessList replaced = accessListOf(folder / "Korvalen.dat");
    // The replacement must keep the protection and must not add any entry the private file lacked.
    EXPECT_EQ(replaced.isProtected, after.isProtected) << "the new file has the old one's access list";
    for (const auto& entry : replaced.entries) {
        EXPECT_NE(std::find(after.entries.begin(), after.entries.end(), entry), after.entries.end())
            << "the replacement lets in no one the private file did not";
    }

    // When the file still shows several inherited entries, the system kept no list, and the
    // remaining checks are skipped.
    if (!after.isProtected && after.entries.size() > 1) {
        // Wine 8 reports success, keeps no access list it is given and leaves the Unix mode bits,
        // from which it derives every file's list, as they were (a file it creates with a list gets
        // the owner's bits alone, so the replacement shows fewer entries there).
        GTEST_SKIP() << "this system keeps no access lists on files";
    }
    EXPECT_EQ(replaced.entries, after.entries);
    EXPECT_TRUE(after.isProtected) << "nothing inherited from the folder";
    ASSERT_EQ(after.entries.size(), 1u);
    EXPECT_EQ(after.entries[0].second, static_cast<DWORD>(FILE_ALL_ACCESS));

    // Every file saved is made so, never made private afterwards: a new one, and one others could read.
    folder.write("Open.dat", "readable");
    files.replaceFile(folder / "Open.dat", "saved");
    // Integrity.dat did not exist, so a newly created file must get the private list as well.
    files.replaceFile(folder / "Integrity.dat", "[Sys]");
    for (const char* name : {"Open.dat", "Integrity.dat"}) {
        const AccessList saved = accessListOf(folder / name);
        EXPECT_TRUE(saved.isProtected) << name;
        EXPECT_EQ(saved.entries, after.entries) << name;
    }
}

TEST_F(Win32FileSystemTest, AFileWithASecondNameIsShared) {
    folder.write("own.dat", "mine");
    folder.write("linked.dat", "mine");
    // A file with one name, or a missing file, is not shared.
    EXPECT_FALSE(files.isShared(folder / "own.dat"));
    EXPECT_FALSE(files.isShared(folder / "missing.dat"));
    ASSERT_TRUE(::CreateHardLinkA((folder / "other.dat").c_str(), (folder / "linked.dat").c_str(), nullptr))
        << ::GetLastError();
    // A second name made with a hard link makes the file shared; deleting that name makes it
    // unshared again.
    EXPECT_TRUE(files.isShared(folder / "linked.dat"));
    ASSERT_TRUE(::DeleteFileA((folder / "other.dat").c_str()));
    EXPECT_FALSE(files.isShared(folder / "linked.dat"));
}

TEST_F(Win32FileSystemTest, LinksAreSeenAndNeverWrittenThrough) {
    folder.write("target.txt", "kept");
    // Without the privilege, Windows in developer mode still makes a link when asked this way.
    if (!::CreateSymbolicLinkA((folder / "link.dat").c_str(), (folder / "target.txt").c_str(),
                               SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE)) {
        GTEST_SKIP() << "symbolic links cannot be made here (error " << ::GetLastError() << ")";
    }
    const DWORD attributes = ::GetFileAttributesA((folder / "link.dat").c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0) {
        // Wine 8 reports success and leaves no link a program can see.
        GTEST_SKIP() << "this system makes no symbolic links a program can see";
    }
    // Only the link itself counts as a link, not its target and not a missing path.
    EXPECT_TRUE(files.isLink(folder / "link.dat"));
    EXPECT_FALSE(files.isLink(folder / "target.txt"));
    EXPECT_FALSE(files.isLink(folder / "missing.txt"));
    // Every write through the link is refused with kPathFileAccessError and makePrivate returns
    // false, so the target keeps its content.
    EXPECT_EQ(errorOf([&] { files.replaceFile(folder / "link.dat", "x"); }), kPathFileAccessError);
    EXPECT_EQ(errorOf([&] { files.open(folder / "link.dat", OpenMode::Output); }), kPathFileAccessError);
    EXPECT_EQ(errorOf([&] { files.open(folder / "link.dat", OpenMode::Append); }), kPathFileAccessError);
    EXPECT_FALSE(files.makePrivate(folder / "link.dat"));
    EXPECT_EQ(folder.read("target.txt"), "kept");
    // Reading follows a link, as the system does.
    EXPECT_EQ(readAll(*files.open(folder / "link.dat", OpenMode::Input)), "kept");
}

}  // namespace
}  // namespace korvalen::platform::win32
