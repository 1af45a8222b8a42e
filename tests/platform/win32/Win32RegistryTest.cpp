/*
 * Tests the registry layer against real keys the fixture creates, once under the root the suite
 * labels CurrentUser and once under LocalMachine. The layer hands out numeric handles, opens keys
 * for reading only and answers with the system's error codes. The tests check those codes together
 * with the system's buffer rules for enumerating and querying values and subkeys. Another test
 * lists, through RegClass, a value whose name the code page cannot hold beside two namesakes, and
 * a separate suite checks the 32-bit and 64-bit registry views.
 */
#include "platform/win32/Win32Registry.h"
#include "registry/RegClass.h"
// After the program's headers, whose constants the system's macros would replace.
#include "platform/win32/Win32Api.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace korvalen::platform::win32 {
namespace {

// Real keys made with the registry calls in the test's own prefix, under both roots.
class Win32RegistryTest : public ::testing::TestWithParam<std::uint32_t> {
protected:
    void SetUp() override {
        // The process id keeps the key apart from other test processes running at the same time.
        subKey_ = "Software\\KorvalenTest" + std::to_string(::GetCurrentProcessId());
        ASSERT_EQ(::RegCreateKeyExA(root(), subKey_.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key_, nullptr),
                  ERROR_SUCCESS);
        setString("Alpha", "C:\\alpha.exe");
        setString("A much longer value name", "x");
        const DWORD number = 0x12345678;
        ::RegSetValueExA(key_, "Count", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&number), sizeof number);
        // Two children, which the subkey enumeration expects in the order First, Second.
        for (const char* child : {"First", "Second"}) {
            ::HKEY made = nullptr;
            ::RegCreateKeyExA(key_, child, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &made, nullptr);
            ::RegCloseKey(made);
        }
    }
    void TearDown() override {
        ::RegCloseKey(key_);
        ::RegDeleteTreeA(root(), subKey_.c_str());
    }

    // The suite's 32-bit root values are sign-extended through LONG, as the system's predefined
    // root handles are, so in 64-bit builds the value still matches them.
    static ::HKEY root() { return reinterpret_cast<::HKEY>(static_cast<LONG_PTR>(static_cast<LONG>(GetParam()))); }
    void setString(const char* name, const std::string& value) {
        ::RegSetValueExA(key_, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                         static_cast<DWORD>(value.size() + 1));
    }
    // A failed open is recorded by EXPECT_EQ but does not stop the test.
    std::uint32_t openRead(Win32Registry& registry) {
        std::uint32_t key = 0;
        EXPECT_EQ(registry.RegOpenKeyExA(GetParam(), subKey_, 0, KEY_READ, &key), ERROR_SUCCESS);
        return key;
    }

    std::string subKey_;
    ::HKEY key_ = nullptr;
};

TEST_P(Win32RegistryTest, OpensForReadingOnlyWithTheSystemsCodes) {
    Win32Registry registry;
    std::uint32_t key = 99;
    // Starting at 99 shows that the out handle is cleared on failure.
    EXPECT_EQ(registry.RegOpenKeyExA(GetParam(), subKey_ + "\\Missing", 0, KEY_READ, &key), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(key, 0u);
    // Any access beyond reading is refused, even with the key present.
    EXPECT_EQ(registry.RegOpenKeyExA(GetParam(), subKey_, 0, KEY_ALL_ACCESS, &key), ERROR_ACCESS_DENIED);
    EXPECT_EQ(registry.RegOpenKeyExA(GetParam(), subKey_, 0, KEY_SET_VALUE, &key), ERROR_ACCESS_DENIED);
    // No open has succeeded yet, so 0x1234 is neither a root nor a handle this registry gave out.
    EXPECT_EQ(registry.RegOpenKeyExA(0x1234, subKey_, 0, KEY_READ, &key), ERROR_INVALID_HANDLE);
    EXPECT_EQ(registry.RegOpenKeyExA(GetParam(), subKey_, 0, KEY_READ, nullptr), ERROR_INVALID_PARAMETER);

    const std::uint32_t opened = openRead(registry);
    EXPECT_GE(opened, 0x1000u);
    std::uint32_t child = 0;
    // An opened handle serves as parent for a relative subkey path.
    EXPECT_EQ(registry.RegOpenKeyExA(opened, "Second", 0, KEY_READ, &child), ERROR_SUCCESS) << "under an open key";
    EXPECT_NE(child, opened);
    EXPECT_EQ(registry.RegCloseKey(child), ERROR_SUCCESS);
    // Closing releases the handle, so a second close finds nothing.
    EXPECT_EQ(registry.RegCloseKey(child), ERROR_INVALID_HANDLE) << "closed twice";
    EXPECT_EQ(registry.RegCloseKey(GetParam()), ERROR_SUCCESS) << "a root is never closed";
    EXPECT_EQ(registry.RegCloseKey(opened), ERROR_SUCCESS);
    char name[64];
    // After its close the parent handle is refused by the other calls too.
    EXPECT_EQ(registry.RegEnumKeyA(opened, 0, name, sizeof name), ERROR_INVALID_HANDLE);
}

TEST_P(Win32RegistryTest, EnumeratesValuesWithTheBufferRules) {
    Win32Registry registry;
    const std::uint32_t key = openRead(registry);
    std::vector<std::string> names;
    for (std::uint32_t i = 0;; ++i) {
        // The lengths are reset on every pass because each call overwrites them.
        char name[256];
        std::uint32_t nameLength = sizeof name;
        std::uint32_t type = 0;
        std::uint8_t data[256];
        std::uint32_t dataLength = sizeof data;
        const long rc = registry.RegEnumValueA(key, i, name, &nameLength, &type, data, &dataLength);
        if (rc == ERROR_NO_MORE_ITEMS) break;
        ASSERT_EQ(rc, ERROR_SUCCESS);
        EXPECT_EQ(nameLength, std::strlen(name));
        names.emplace_back(name);
        if (names.back() == "Alpha") {
            EXPECT_EQ(type, static_cast<std::uint32_t>(REG_SZ));
            // C:\alpha.exe is 12 characters; its NUL makes 13.
            EXPECT_EQ(dataLength, 13u);
            EXPECT_STREQ(reinterpret_cast<char*>(data), "C:\\alpha.exe");
        }
    }
    // Sorted because the test does not rely on the enumeration order.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"A much longer value name", "Alpha", "Count"}));

    // The index of the long name, then a name buffer too small: the size it needs, with its NUL.
    std::uint32_t longIndex = 0;
    // The index is looked up rather than assumed, for the same reason.
    for (std::uint32_t i = 0; i < 3; ++i) {
        char name[256];
        std::uint32_t nameLength = sizeof name;
        registry.RegEnumValueA(key, i, name, &nameLength, nullptr, nullptr, nullptr);
        if (std::string(name) == "A much longer value name") longIndex = i;
    }
    char small[8];
    std::uint32_t smallLength = sizeof small;
    // Data size is asked for with no data buffer; the value "x" takes 2 bytes with its NUL.
    std::uint32_t dataLength = 0;
    EXPECT_EQ(registry.RegEnumValueA(key, longIndex, small, &smallLength, nullptr, nullptr, &dataLength),
              ERROR_MORE_DATA);
    // The long name has 24 characters; with its NUL that gives 25, far beyond the 8 offered.
    EXPECT_EQ(smallLength, 25u);
    EXPECT_EQ(dataLength, 2u) << "the data's size comes with it";

    // A name that fits with data that does not: the name, its type and the size the data needs.
    std::uint32_t alphaIndex = longIndex == 0 ? 1 : 0;
    for (std::uint32_t i = 0; i < 3; ++i) {
        char name[256];
        std::uint32_t nameLength = sizeof name;
        registry.RegEnumValueA(key, i, name, &nameLength, nullptr, nullptr, nullptr);
        if (std::string(name) == "Alpha") alphaIndex = i;
    }
    char name[64];
    std::uint32_t nameLength = sizeof name;
    std::uint32_t type = 0;
    std::uint8_t data[4];
    dataLength = sizeof data;
    // Alpha's data needs 13 bytes against the 4 given.
    EXPECT_EQ(registry.RegEnumValueA(key, alphaIndex, name, &nameLength, &type, data, &dataLength), ERROR_MORE_DATA);
    EXPECT_STREQ(name, "Alpha");
    // 5 is Alpha's length without its NUL.
    EXPECT_EQ(nameLength, 5u);
    EXPECT_EQ(type, static_cast<std::uint32_t>(REG_SZ));
    EXPECT_EQ(dataLength, 13u);
    EXPECT_EQ(registry.RegEnumValueA(key, 0, nullptr, &nameLength, nullptr, nullptr, nullptr), ERROR_INVALID_PARAMETER);
}

TEST_P(Win32RegistryTest, QueriesValuesAndEnumeratesSubkeys) {
    Win32Registry registry;
    const std::uint32_t key = openRead(registry);
    std::uint32_t type = 0;
    std::uint32_t size = 0;
    // With no data buffer only the type and size come back: 4 bytes for the DWORD.
    EXPECT_EQ(registry.RegQueryValueExA(key, "Count", &type, nullptr, &size), ERROR_SUCCESS);
    EXPECT_EQ(type, static_cast<std::uint32_t>(REG_DWORD));
    EXPECT_EQ(size, 4u);
    std::uint32_t number = 0;
    // size still holds 4 from the previous call and serves as the buffer size here.
    EXPECT_EQ(registry.RegQueryValueExA(key, "Count", nullptr, reinterpret_cast<std::uint8_t*>(&number), &size),
              ERROR_SUCCESS);
    EXPECT_EQ(number, 0x12345678u);
    std::uint8_t small[2];
    size = sizeof small;
    // 2 bytes are too few for Alpha's 13, and the needed size replaces the one passed.
    EXPECT_EQ(registry.RegQueryValueExA(key, "Alpha", nullptr, small, &size), ERROR_MORE_DATA);
    EXPECT_EQ(size, 13u);
    EXPECT_EQ(registry.RegQueryValueExA(key, "Nothing", nullptr, nullptr, &size), ERROR_FILE_NOT_FOUND);

    std::vector<std::string> children;
    char child[64];
    // The loop stops at the first code other than success, which past the last child is
    // ERROR_NO_MORE_ITEMS.
    for (std::uint32_t i = 0; registry.RegEnumKeyA(key, i, child, sizeof child) == ERROR_SUCCESS; ++i) {
        children.emplace_back(child);
    }
    EXPECT_EQ(children, (std::vector<std::string>{"First", "Second"}));
    // 3 bytes cannot hold First with its NUL, which needs 6.
    EXPECT_EQ(registry.RegEnumKeyA(key, 0, child, 3), ERROR_MORE_DATA);
    EXPECT_EQ(registry.RegEnumKeyA(key, 2, child, sizeof child), ERROR_NO_MORE_ITEMS);
}

// A name the code page cannot hold is listed as the "A" calls give it; its line shows its own data,
// not that of a value really named so, nor none.
TEST_P(Win32RegistryTest, AValueNamedOutsideTheCodePageShowsItsOwnData) {
    // A value name with characters the code page cannot hold, written through the wide call.
    const std::wstring wide = L"KvOut \u03A9\u4E2D";
    const std::wstring command = L"C:\\out.exe";
    // The size is in bytes and counts the wide NUL.
    ASSERT_EQ(::RegSetValueExW(key_, wide.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(command.c_str()),
                               static_cast<DWORD>((command.size() + 1) * sizeof(wchar_t))),
              ERROR_SUCCESS);
    // Two namesakes: one reads as the wide name would with '?' for each character the code page
    // lacks, the other has a letter in place of the first of those.
    setString("KvOut ??", "C:\\namesake.exe");
    setString("KvOut O?", "C:\\fitted.exe");
    Win32Registry registry;
    RegClass reg(registry);
    ASSERT_TRUE(reg.OpenRegistry(GetParam(), subKey_));
    const NameListResult listed = reg.GetAllValues();
    ASSERT_TRUE(listed.isList());
    std::vector<std::string> lines;
    for (std::uint32_t i = 0; i < listed.names().size(); ++i) {
        const std::string& name = listed.names()[i];
        // GetValueAt takes both the index and the listed name, and each line pairs a name with the
        // data it returns.
        if (name.starts_with("KvOut")) lines.push_back(name + " (" + reg.GetValueAt(i, name) + ")");
    }
    // Three lines means the wide-named value is listed, neither dropped nor merged with a
    // namesake.
    ASSERT_EQ(lines.size(), 3u);
    // Exactly one line carrying the wide value's data shows it was read as itself, not looked up
    // by its converted name.
    EXPECT_EQ(
        std::count_if(lines.begin(), lines.end(), [](const std::string& l) { return l.ends_with("(C:\\out.exe)"); }),
        1);
    EXPECT_NE(std::find(lines.begin(), lines.end(), "KvOut ?? (C:\\namesake.exe)"), lines.end());
    EXPECT_NE(std::find(lines.begin(), lines.end(), "KvOut O? (C:\\fitted.exe)"), lines.end());
}

// One instance per root; the generator gives each a readable suffix.
INSTANTIATE_TEST_SUITE_P(BothRoots, Win32RegistryTest, ::testing::Values(0x80000001u, 0x80000002u),
                         [](const auto& root) { return root.param == 0x80000001u ? "CurrentUser" : "LocalMachine"; });

}  // namespace
}  // namespace korvalen::platform::win32

namespace korvalen::platform::win32 {
namespace {

// A key made in the 32-bit view alone is found only when that view is asked for; write rights
// stay refused in either view.
TEST(Win32RegistryViews, EachViewReadsItsOwnKeys) {
    const std::string subKey = "Software\\KorvalenView" + std::to_string(::GetCurrentProcessId());
    // Same sign extension as the fixture's root(), for the root the other suite labels
    // LocalMachine.
    auto* const machine = reinterpret_cast<::HKEY>(static_cast<LONG_PTR>(static_cast<LONG>(0x80000002u)));
    ::HKEY made = nullptr;
    // KEY_WOW64_32KEY creates the key in the 32-bit view only.
    ASSERT_EQ(::RegCreateKeyExA(machine, subKey.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS | KEY_WOW64_32KEY, nullptr,
                                &made, nullptr),
              ERROR_SUCCESS);
    ::RegCloseKey(made);
    Win32Registry registry;
    std::uint32_t key = 0;
    EXPECT_EQ(registry.RegOpenKeyExA(0x80000002u, subKey, 0, KEY_READ | KEY_WOW64_32KEY, &key), ERROR_SUCCESS);
    // The 64-bit view does not see the key under the same path.
    EXPECT_EQ(registry.RegOpenKeyExA(0x80000002u, subKey, 0, KEY_READ | KEY_WOW64_64KEY, &key), ERROR_FILE_NOT_FOUND);
    // substr(9) drops "Software\" (8 letters and a backslash); in the 64-bit view, keys of the
    // 32-bit view appear under Wow6432Node.
    EXPECT_EQ(registry.RegOpenKeyExA(0x80000002u, "Software\\Wow6432Node\\" + subKey.substr(9), 0,
                                     KEY_READ | KEY_WOW64_64KEY, &key),
              ERROR_SUCCESS);
    EXPECT_EQ(registry.RegOpenKeyExA(0x80000002u, subKey, 0, KEY_ALL_ACCESS | KEY_WOW64_32KEY, &key),
              ERROR_ACCESS_DENIED);
    ::RegDeleteKeyExA(machine, subKey.c_str(), KEY_WOW64_32KEY, 0);
}

}  // namespace
}  // namespace korvalen::platform::win32
