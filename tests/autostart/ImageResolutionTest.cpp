/*
 * Checks how autostart command strings are resolved to the file they start. The fixture fills a
 * fake registry describing a 64-bit Windows on D: and a fake file system holding a fixed set of
 * files. It then derives the folders once with FindWindowsFolders. Each test passes those folders
 * and the files to ResolveImage or FileAt and compares the image path and its FileState. Two more
 * tests check the folder defaults for an empty registry and the rules of percent-variable
 * expansion.
 */
#include <gtest/gtest.h>

#include <string>

#include "autostart/ImageResolution.h"
#include "fakes/FakeFileSystem.h"
#include "fakes/FakeRegistry.h"

namespace korvalen::autostart {
namespace {

using platform::HKEY_CURRENT_USER;
using platform::HKEY_LOCAL_MACHINE;

// Each test gets a fresh registry, file system and folders. The folders are computed at the end of
// SetUp, so a test that changes the registry afterwards does not change them.
class ImageResolution : public ::testing::Test {
protected:
    void SetUp() override {
        // A 64-bit Windows installed on D:, so that no default can pass for what its registry says.
        registry.addKey(HKEY_LOCAL_MACHINE, "Software\\Wow6432Node");
        registry.setString(HKEY_LOCAL_MACHINE, "Software\\Microsoft\\Windows NT\\CurrentVersion", "SystemRoot",
                           "D:\\WINNT");
        registry.setString(HKEY_LOCAL_MACHINE, "Software\\Microsoft\\Windows\\CurrentVersion", "ProgramFilesDir",
                           "D:\\Apps");
        registry.setString(HKEY_LOCAL_MACHINE, "Software\\Microsoft\\Windows\\CurrentVersion", "ProgramFilesDir (x86)",
                           "D:\\Apps32");
        // The value holds an unexpanded %SystemDrive% reference. The cases for %PROGRAMDATA% and
        // %ALLUSERSPROFILE% expect D:\Shared, so the reference must be expanded, not kept as
        // written.
        registry.setString(HKEY_LOCAL_MACHINE, "Software\\Microsoft\\Windows NT\\CurrentVersion\\ProfileList",
                           "ProgramData", "%SystemDrive%\\Shared", platform::REG_EXPAND_SZ);
        // Only the roaming AppData is set here, yet the cases for %LocalAppData% and %UserProfile%
        // expect paths under D:\Users\ann, so those expectations rest on this one value.
        registry.setString(HKEY_CURRENT_USER, "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders",
                           "AppData", "D:\\Users\\ann\\AppData\\Roaming");
        for (const char* file :
             {"D:\\WINNT\\System32\\ctfmon.exe", "D:\\WINNT\\explorer.exe", "D:\\WINNT\\System32\\rundll32.exe",
              "D:\\WINNT\\System32\\shell32.dll", "D:\\WINNT\\System32\\drivers\\disk.sys", "D:\\Apps\\My App\\app.exe",
              "D:\\Apps\\My.exe", "D:\\Apps32\\Old\\old.exe", "D:\\Shared\\agent.exe",
              "D:\\Users\\ann\\AppData\\Roaming\\tool.exe", "D:\\Users\\ann\\AppData\\Local\\up.exe",
              "D:\\Apps\\Common Files\\c.dll"}) {
            // Every file gets the same two bytes, so the cases below tell them apart by path
            // alone.
            files.addFile(file, "MZ");
        }
        // Read last so that every value set above is seen.
        folders = FindWindowsFolders(registry);
    }

    fakes::FakeRegistry registry;
    fakes::FakeFileSystem files;
    WindowsFolders folders;
};

TEST_F(ImageResolution, FindsTheFileACommandStartsTheWayWindowsDoes) {
    using enum FileState;
    // In each row, kind selects the parsing rules and image and file are the expected result. For
    // example, the unquoted "D:\Apps\My App\app.exe -x" is tried at its first blank. That gives
    // "D:\Apps\My", which becomes D:\Apps\My.exe once ".exe" is added. That file exists, so it
    // wins over the longer app.exe path that also exists.
    const struct {
        const char* command;
        CommandKind kind;
        const char* image;
        FileState file;
    } cases[] = {
        {"\"D:\\Apps\\My App\\app.exe\" /min", CommandKind::CommandLine, "D:\\Apps\\My App\\app.exe", Found},
        {"\"D:\\Apps\\Gone\\x.exe\"", CommandKind::CommandLine, "D:\\Apps\\Gone\\x.exe", NotFound},
        // Unquoted with blanks: the shortest existing prefix wins, ".exe" added where missing.
        {"D:\\Apps\\My App\\app.exe -x", CommandKind::CommandLine, "D:\\Apps\\My.exe", Found},
        {"D:\\Apps32\\Old\\old -quiet now", CommandKind::CommandLine, "D:\\Apps32\\Old\\old.exe", Found},
        {"D:\\Apps\\No Such\\thing.exe /bg", CommandKind::CommandLine, "D:\\Apps\\No Such\\thing.exe", NotFound},
        // Variables of this Windows, not of the one running the program.
        {"%SystemRoot%\\System32\\ctfmon.exe", CommandKind::CommandLine, "D:\\WINNT\\System32\\ctfmon.exe", Found},
        {"%windir%\\explorer.exe", CommandKind::CommandLine, "D:\\WINNT\\explorer.exe", Found},
        {"%ProgramFiles(x86)%\\Old\\old.exe", CommandKind::CommandLine, "D:\\Apps32\\Old\\old.exe", Found},
        {"%PROGRAMDATA%\\agent.exe", CommandKind::CommandLine, "D:\\Shared\\agent.exe", Found},
        {"%ALLUSERSPROFILE%\\agent.exe", CommandKind::CommandLine, "D:\\Shared\\agent.exe", Found},
        {"%AppData%\\tool.exe", CommandKind::CommandLine, "D:\\Users\\ann\\AppData\\Roaming\\tool.exe", Found},
        {"%LocalAppData%\\up.exe", CommandKind::CommandLine, "D:\\Users\\ann\\AppData\\Local\\up.exe", Found},
        {"%UserProfile%\\AppData\\Roaming\\tool.exe", CommandKind::CommandLine,
         "D:\\Users\\ann\\AppData\\Roaming\\tool.exe", Found},
        {"%SystemDrive%\\Shared\\agent.exe", CommandKind::CommandLine, "D:\\Shared\\agent.exe", Found},
        {"%CommonProgramFiles%\\c.dll", CommandKind::FilePath, "D:\\Apps\\Common Files\\c.dll", Found},
        {"%NoSuchVar%\\x.exe", CommandKind::CommandLine, "%NoSuchVar%\\x.exe", Unknown},
        // Bare names: System32, then the Windows folder; elsewhere on the search path nothing can be told.
        {"ctfmon.exe", CommandKind::CommandLine, "D:\\WINNT\\System32\\ctfmon.exe", Found},
        {"explorer", CommandKind::CommandLine, "D:\\WINNT\\explorer.exe", Found},
        {"nowhere.exe /x", CommandKind::CommandLine, "nowhere.exe", Unknown},
        // rundll32 hosts the DLL it is given.
        {"rundll32.exe shell32.dll,Control_RunDLL", CommandKind::CommandLine, "D:\\WINNT\\System32\\shell32.dll",
         Found},
        {"rundll32 \"D:\\Apps\\gone.dll\",Start", CommandKind::CommandLine, "D:\\Apps\\gone.dll", NotFound},
        // Service image paths.
        {"\\SystemRoot\\System32\\drivers\\disk.sys", CommandKind::ServiceImage,
         "D:\\WINNT\\System32\\drivers\\disk.sys", Found},
        {"System32\\drivers\\disk.sys", CommandKind::ServiceImage, "D:\\WINNT\\System32\\drivers\\disk.sys", Found},
        {"\\??\\D:\\Apps\\gone.sys", CommandKind::ServiceImage, "D:\\Apps\\gone.sys", NotFound},
        {"\"D:\\Apps\\My App\\app.exe\" -service", CommandKind::ServiceImage, "D:\\Apps\\My App\\app.exe", Found},
        // A path alone keeps its blanks and gets no ".exe".
        {"D:\\Apps\\My App\\app.exe", CommandKind::FilePath, "D:\\Apps\\My App\\app.exe", Found},
        {"\\Apps\\My.exe", CommandKind::FilePath, "D:\\Apps\\My.exe", Found},
        // RunOnceEx's DLL form.
        {"||shell32.dll|Entry|args", CommandKind::CommandLine, "D:\\WINNT\\System32\\shell32.dll", Found},
        {"", CommandKind::CommandLine, "", Unknown},
        {"   ", CommandKind::CommandLine, "", Unknown},
        {"Tools\\x.exe", CommandKind::CommandLine, "Tools\\x.exe", Unknown},
    };
    // The command is streamed into each failure message, so a failing row names itself among the
    // thirty-odd cases.
    for (const auto& c : cases) {
        const ResolvedImage got = ResolveImage(c.command, c.kind, folders, files);
        EXPECT_EQ(got.image, c.image) << c.command;
        EXPECT_EQ(got.file, c.file) << c.command;
    }
}

// The file system is reached through fileLength. An exception other than "not found" must turn
// into FileState::Unknown, both inside ResolveImage and from FileAt directly.
TEST_F(ImageResolution, AFileThatCannotBeLookedAtIsUnknownNotMissing) {
    // A file system that throws anything but "not found" must neither end the report nor call the file gone.
    struct Throwing : fakes::FakeFileSystem {
        // This is the only override, so every length query made through this object throws
        // std::bad_alloc.
        std::uint64_t fileLength(const std::string&) override { throw std::bad_alloc(); }
    } throwing;
    EXPECT_EQ(ResolveImage("D:\\Locked\\x.exe", CommandKind::CommandLine, folders, throwing).file, FileState::Unknown);
    EXPECT_EQ(FileAt(throwing, "C:\\x"), FileState::Unknown);
}

// With no values at all, the folders fall back to a 32-bit layout on C:. There is no user startup
// folder because nothing names a user.
TEST(WindowsFoldersDefaults, AreTheUsualOnesWhenTheRegistryNamesNone) {
    fakes::FakeRegistry registry;
    const WindowsFolders folders = FindWindowsFolders(registry);
    EXPECT_FALSE(folders.is64Bit);
    EXPECT_EQ(folders.windows, "C:\\Windows");
    // Names without a value stay as written. So %ProgramFiles(x86)% and %UserProfile% coming back
    // unchanged shows the defaults hold no entry for them.
    EXPECT_EQ(
        ExpandVariables("%ProgramFiles%|%ProgramData%|%Public%|%ProgramFiles(x86)%|%UserProfile%", folders.variables),
        "C:\\Program Files|C:\\ProgramData|C:\\Users\\Public|%ProgramFiles(x86)%|%UserProfile%");
    EXPECT_EQ(folders.commonStartup, "C:\\ProgramData\\Microsoft\\Windows\\Start Menu\\Programs\\StartUp");
    EXPECT_TRUE(folders.userStartup.empty());
}

// Names match without regard to case: "%a%" finds "A" and "%WinDir%" finds "WINDIR". When a name
// is unknown, its closing percent sign opens the next name. For "%b%a%", "%b%" stays as written
// and "%a%" becomes x, giving "%bx". An empty name ("%%") and a sign with no partner ("%windir")
// are left alone.
TEST(ExpandVariables, LeavesUnknownNamesAndLonePercentSigns) {
    const std::map<std::string, std::string> vars = {{"A", "x"}, {"WINDIR", "C:\\W"}};
    const std::pair<const char*, const char*> cases[] = {
        {"%a%", "x"},           {"%A%%a%", "xx"}, {"100% %a%", "100% x"},    {"%b%a%", "%bx"},
        {"%windir", "%windir"}, {"%%", "%%"},     {"a%WinDir%b", "aC:\\Wb"},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(ExpandVariables(in, vars), out) << in;
}

}  // namespace
}  // namespace korvalen::autostart
