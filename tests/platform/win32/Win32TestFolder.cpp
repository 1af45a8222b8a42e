/*
 * Gives each test a folder of its own under the temporary folder and removes it, with everything
 * in it, both before use and on destruction. The name joins the process id with a counter shared
 * by all instances, so folders from concurrent instances and concurrent processes do not collide.
 * `write` and `read` use the native file calls directly, so the files a test sets up or checks do
 * not pass through the code under test.
 */
#include "Win32TestFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <vector>

namespace korvalen::platform::win32::testing {

namespace {

// With the wide calls, so that names the code page cannot hold go too.
void removeTree(const std::wstring& folder) {
    // The removal is depth-first and ignores failures. Each entry is made deletable, files are
    // deleted, real directories are emptied first and then removed, and last the folder itself is
    // removed.
    WIN32_FIND_DATAW found{};
    const HANDLE search = ::FindFirstFileW((folder + L"\\*").c_str(), &found);
    if (search != INVALID_HANDLE_VALUE) {
        do {
            const std::wstring name = found.cFileName;
            // The find results include "." and "..", and recursing into them would reach the
            // folder itself or its parent.
            if (name == L"." || name == L"..") continue;
            const std::wstring path = folder + L"\\" + name;
            ::SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
            const bool isLink = (found.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
            if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
                // A reparse point such as a junction is removed as an entry but never descended
                // into, so the folder it points to keeps its contents.
                if (!isLink) removeTree(path);
                ::RemoveDirectoryW(path.c_str());
            } else {
                ::DeleteFileW(path.c_str());
            }
        } while (::FindNextFileW(search, &found));
        ::FindClose(search);
    }
    ::RemoveDirectoryW(folder.c_str());
}

void removeTree(const std::string& folder) {
    // One spare element is allocated. After conversion, `wide` is cut to the count actually
    // written, and a failed conversion gives 0 and so an empty string.
    std::wstring wide(folder.size() + 1, L'\0');
    const int n = ::MultiByteToWideChar(CP_ACP, 0, folder.c_str(), static_cast<int>(folder.size()), wide.data(),
                                        static_cast<int>(wide.size()));
    wide.resize(static_cast<std::size_t>(std::max(n, 0)));
    removeTree(wide);
}

}  // namespace

TestFolder::TestFolder() {
    // This counter is static and atomic, so it is shared by every `TestFolder` in the process; for
    // example, the third folder in process 4120 is "korvalen-4120-2".
    static std::atomic<unsigned> count{0};
    char temp[MAX_PATH] = {};
    ::GetTempPathA(MAX_PATH, temp);
    // `GetTempPathA` returns the folder with its trailing backslash, so the name is appended
    // without adding a separator.
    path_ = std::string(temp) + "korvalen-" + std::to_string(::GetCurrentProcessId()) + "-" + std::to_string(count++);
    // A leftover folder from an earlier run that reused the same process id and counter is
    // cleared, so every test starts empty.
    removeTree(path_);
    // `ADD_FAILURE` is non-fatal, so construction completes and the test reports the problem
    // instead of being aborted.
    if (!::CreateDirectoryA(path_.c_str(), nullptr)) ADD_FAILURE() << "cannot make " << path_;
}

TestFolder::~TestFolder() { removeTree(path_); }

void TestFolder::write(const std::string& name, const std::string& content) const {
    const HANDLE file =
        ::CreateFileA((*this / name).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE) << name;
    DWORD written = 0;
    ::WriteFile(file, content.data(), static_cast<DWORD>(content.size()), &written, nullptr);
    ::CloseHandle(file);
    // The handle is closed before this check, so a short write fails the test without leaving the
    // file open.
    ASSERT_EQ(written, content.size());
}

std::string TestFolder::read(const std::string& name) const {
    const HANDLE file = ::CreateFileA((*this / name).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                      OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    // A missing file reads as the text "<missing>", which lets an expectation on the content also
    // report that the file is absent.
    if (file == INVALID_HANDLE_VALUE) return "<missing>";
    std::vector<char> buffer(1 << 16);
    DWORD n = 0;
    ::ReadFile(file, buffer.data(), static_cast<DWORD>(buffer.size()), &n, nullptr);
    ::CloseHandle(file);
    return std::string(buffer.data(), n);
}

}  // namespace korvalen::platform::win32::testing
