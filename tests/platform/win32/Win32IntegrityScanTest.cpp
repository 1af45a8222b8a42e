// The checker over the system folder of the test prefix, through the Win32 file layer: a name the
// code page cannot hold beside its best-fit likeness.
#include "app/Program.h"
#include "fakes/FakeGateView.h"
#include "fakes/TestProgram.h"
#include "integrity/IntegrityBuild.h"
#include "integrity/IntegrityDatabase.h"
#include "integrity/IntegrityScan.h"
#include "integrity/checker/FakeIntegrityView.h"
#include "platform/ProfileWriterBatching.h"
#include "platform/ProfileWriterOverFiles.h"
#include "platform/win32/Win32FileSystem.h"
#include "Win32TestFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace korvalen::platform::win32 {
namespace {

// Fixed absolute folder the scan covers; names are appended to it directly, so it must keep its
// trailing backslash.
const std::wstring kSystem = L"C:\\Windows\\System\\";

void writeWide(const std::wstring& name, const std::string& content) {
    // The wide call keeps characters the code page cannot hold in the name, and CREATE_ALWAYS
    // empties an existing file, which lets the test rewrite a file in place.
    const HANDLE file = ::CreateFileW((kSystem + name).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                      FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    DWORD written = 0;
    ::WriteFile(file, content.data(), static_cast<DWORD>(content.size()), &written, nullptr);
    ::CloseHandle(file);
}

class Win32IntegrityScanTest : public ::testing::Test {
protected:
    void SetUp() override {
        // CreateDirectoryW fails when the folder already exists, so TearDown removes the folder
        // only if this run made it.
        createdSystem_ = ::CreateDirectoryW(kSystem.c_str(), nullptr) != 0;
        program.state.IntegrityFile = folder / "Integrity.dat";
    }
    void TearDown() override {
        // The files go first because RemoveDirectoryW fails on a folder that is not empty.
        for (const auto& name : written_) ::DeleteFileW((kSystem + name).c_str());
        if (createdSystem_) ::RemoveDirectoryW(kSystem.c_str());
    }
    // Only names written here are deleted in TearDown; a later writeWide of the same name needs no
    // second entry.
    void write(const std::wstring& name, const std::string& content) {
        written_.push_back(name);
        writeWide(name, content);
    }
    // The scan's result lines without the count, sorted.
    std::vector<std::string> scan(std::string_view ext) {
        // The database is reloaded after each run, and the test's Saved, Passed, Failed sequence
        // relies on each run's records being there for the next.
        RunIntegrityCheck(program, view, ext, "...");
        EXPECT_TRUE(LoadIntegrityFile(program, program.state.IntegrityFile));
        std::vector<std::string> results(view.list.begin() + 1, view.list.end());
        // Sorting makes the comparison independent of the order in which the folder is listed.
        std::sort(results.begin(), results.end());
        return results;
    }

    testing::TestFolder folder;
    Win32FileSystem files;
    ProfileWriterOverFiles plain{files};
    BatchingProfileWriter profile{plain, files};
    fakes::TestProgram fakes;  // the services other than files and records
    // Members are built in declaration order, so files, plain and profile exist before program is
    // handed them.
    Program program{Services{fakes.runtime, fakes.events, files, profile, fakes.dialogs, fakes.registry, fakes.desktop,
                             fakes.media}};
    FakeIntegrityView view;

private:
    bool createdSystem_ = false;
    std::vector<std::wstring> written_;
};

TEST_F(Win32IntegrityScanTest, ANameOutsideTheCodePageIsCheckedAsItselfBesideItsBestFitLikeness) {
    write(L"\u03A9kv.ocx", "omega");
    // The second name is what the first could become when fitted to the code page, so a scan that
    // confused the two would mix their records.
    write(L"Okv.ocx", "best-fit namesake");
    fakes::FakeGateView gate;
    OpenIntegrityFile(program, gate);
    ASSERT_TRUE(LoadIntegrityFile(program, program.state.IntegrityFile));

    // The first run has no records and saves both; the wide name's line shows '?' where the code
    // page has no character.
    EXPECT_EQ(scan(".OCX"), (std::vector<std::string>{"?kv.ocx -> Saved", "Okv.ocx -> Saved"}));
    EXPECT_EQ(scan(".OCX"), (std::vector<std::string>{"?kv.ocx -> Passed", "Okv.ocx -> Passed"}));
    // Rewriting only the wide-named file must fail it alone, which shows each name was read and
    // checked as itself.
    writeWide(L"\u03A9kv.ocx", "tampered");
    EXPECT_EQ(scan(".OCX"), (std::vector<std::string>{"?kv.ocx -> Failed", "Okv.ocx -> Passed"}));
}

}  // namespace
}  // namespace korvalen::platform::win32
