/*
 * Exercises HiveRegistry, which answers the Win32 registry read calls from the text hive files of
 * a Wine prefix, system.reg for HKEY_LOCAL_MACHINE and user.reg for HKEY_CURRENT_USER. Fixture
 * tests open keys in the prepared "full" data folder and check return codes, path matching,
 * enumeration order, buffer-size rules and the decoding of each value type. File tests build hives
 * in a temporary prefix to check missing, broken, huge, truncated and changing files. Each test
 * follows the same order: build a registry on a prefix folder, open a key with RegOpenKeyExA, then
 * query or enumerate through that handle. The handle count and parse count the registry exposes
 * let the tests see leaked handles and repeated parsing.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <array>
#include <chrono>
#include <cstring>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/linux/registry/HiveRegistry.h"

namespace korvalen::platform::hive {
namespace {

namespace fs = std::filesystem;

// KORVALEN_REGISTRY_DATA comes from the build; the fixture reads the hives in its "full"
// subfolder.
const fs::path kData = KORVALEN_REGISTRY_DATA;
// Relative to a root, so it serves under both HKEY_LOCAL_MACHINE and HKEY_CURRENT_USER; appending
// "Once" or "OnceEx" names the sibling keys.
const std::string kRun = "Software\\Microsoft\\Windows\\CurrentVersion\\Run";

// A string as the registry stores it: with its NUL.
std::string sz(const std::string& s) { return s + '\0'; }

// Copies exactly size bytes, embedded NULs included, so comparisons see the whole value and do not
// stop at its first NUL.
std::string bytes(const std::uint8_t* data, std::uint32_t size) {
    return std::string(reinterpret_cast<const char*>(data), size);
}

// A fresh prefix folder, removed at the end of the test.
struct TempPrefix {
    fs::path path;
    TempPrefix() {
        std::string pattern = (fs::temp_directory_path() / "korvalen-hive-XXXXXX").string();
        // mkdtemp replaces the XXXXXX in the buffer itself, which is writable through data() since
        // C++17.
        path = ::mkdtemp(pattern.data());
    }
    ~TempPrefix() {
        std::error_code ec;
        // The error_code overload keeps the destructor from throwing when removal fails.
        fs::remove_all(path, ec);
    }
    void write(const std::string& name, const std::string& content) const {
        // Binary mode with truncation writes the content byte for byte, CR LF and NULs untouched,
        // replacing any earlier file; the temporary stream closes at the end of the statement, so
        // the file is complete before the next line reads it.
        std::ofstream(path / name, std::ios::binary | std::ios::trunc) << content;
    }
};

class FixtureHives : public ::testing::Test {
protected:
    // Each TEST_F gets its own instance, so handle and parse counts start fresh in every test.
    HiveRegistry registry{kData / "full"};

    HKEY open(HKEY root, const std::string& path, std::uint32_t access = KEY_READ) {
        HKEY h = 0;
        // EXPECT rather than ASSERT, because gtest's ASSERT macros only work in functions
        // returning void; on failure the path is logged and a zero handle comes back.
        EXPECT_EQ(registry.RegOpenKeyExA(root, path, 0, access, &h), ERROR_SUCCESS) << path;
        return h;
    }
    // The value as RegQueryValueExA hands it out: type and bytes.
    std::pair<std::uint32_t, std::string> query(HKEY key, const std::string& name) {
        std::uint32_t type = 0;
        std::uint32_t size = 0;
        EXPECT_EQ(registry.RegQueryValueExA(key, name, &type, nullptr, &size), ERROR_SUCCESS) << name;
        std::vector<std::uint8_t> data(size);
        EXPECT_EQ(registry.RegQueryValueExA(key, name, &type, data.data(), &size), ERROR_SUCCESS) << name;
        return {type, bytes(data.data(), size)};
    }
};

TEST_F(FixtureHives, OpenReturnCodes) {
    // Preset to a nonzero value to show that a failed open clears the out handle.
    HKEY h = 0xDEAD;
    EXPECT_EQ(registry.RegOpenKeyExA(HKEY_LOCAL_MACHINE, kRun + "\\Missing", 0, KEY_READ, &h), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(h, 0u);
    // A root the registry does not serve and an arbitrary value are both refused as invalid
    // handles, not as missing keys.
    EXPECT_EQ(registry.RegOpenKeyExA(0x80000000u, "Software", 0, KEY_READ, &h), ERROR_INVALID_HANDLE);
    EXPECT_EQ(registry.RegOpenKeyExA(0x4242, "Software", 0, KEY_READ, &h), ERROR_INVALID_HANDLE);
    EXPECT_EQ(registry.RegOpenKeyExA(HKEY_LOCAL_MACHINE, kRun, 0, KEY_READ, nullptr), ERROR_INVALID_PARAMETER);
    // Nothing can be written here, so anything beyond reading is refused.
    for (std::uint32_t access : {KEY_ALL_ACCESS, KEY_SET_VALUE, KEY_READ | 0x4u, 0x10000u, 0x40000000u}) {
        EXPECT_EQ(registry.RegOpenKeyExA(HKEY_LOCAL_MACHINE, kRun, 0, access, &h), ERROR_ACCESS_DENIED) << access;
    }
    for (std::uint32_t access :
         {KEY_READ, KEY_QUERY_VALUE, KEY_READ | KEY_WOW64_64KEY, MAXIMUM_ALLOWED, GENERIC_READ}) {
        // ASSERT so that a failed open never goes on to close a stale handle.
        ASSERT_EQ(registry.RegOpenKeyExA(HKEY_LOCAL_MACHINE, kRun, 0, access, &h), ERROR_SUCCESS) << access;
        EXPECT_NE(h, 0u);
        EXPECT_EQ(registry.RegCloseKey(h), ERROR_SUCCESS);
    }
    // Every successful open in the loop was closed and the refused ones added none, so the count
    // is back to zero.
    EXPECT_EQ(registry.openHandleCount(), 0u);
}

TEST_F(FixtureHives, PathsMatchWithoutLetterCaseAndRelativeToOpenKeys) {
    // A trailing backslash is accepted as well as any letter case.
    const HKEY run = open(HKEY_LOCAL_MACHINE, "software\\MICROSOFT\\windows\\currentVERSION\\run\\");
    const HKEY version = open(HKEY_LOCAL_MACHINE, "Software\\Microsoft\\Windows\\CurrentVersion");
    // The path is taken relative to the open key, giving the same key as the absolute path above.
    const HKEY again = open(version, "RUN");
    EXPECT_EQ(query(run, "Updater"), query(again, "updater"));
    // An empty path opens the same key again, but through a new handle of its own.
    const HKEY same = open(run, "");
    EXPECT_NE(same, run);
    EXPECT_EQ(query(same, "Flags").first, REG_DWORD);
    // Brackets also delimit section headers in the hive file, so this checks that a key name
    // containing them survives parsing.
    const HKEY bracket = open(HKEY_LOCAL_MACHINE, "Software\\Names\\Key [with] brackets");
    EXPECT_EQ(query(bracket, "v").second, sz("1"));
    for (HKEY h : {run, version, again, same, bracket}) EXPECT_EQ(registry.RegCloseKey(h), ERROR_SUCCESS);
}

TEST_F(FixtureHives, EnumeratesValuesInFileOrder) {
    const HKEY run = open(HKEY_LOCAL_MACHINE, kRun);
    // File order, not sorted: the default value with its empty name comes first, and the names
    // hold quotes, brackets, backslashes and a non-ASCII byte.
    const std::vector<std::string> expected = {"",      "Updater",    "PathExpand",
                                               "Flags", "Blob",       "Caf\xe9",
                                               "Long",  "After Long", "Quote \"q\" [b] \\ back",
                                               "Greek", "EmptyText",  "EmptyBin",
                                               "Multi", "Wrapped"};
    std::vector<std::string> names;
    std::array<char, 300> name{};
    for (std::uint32_t index = 0;; ++index) {
        // Reset each round, because the call writes back the length of the name it returned.
        std::uint32_t length = name.size();
        const long rc = registry.RegEnumValueA(run, index, name.data(), &length, nullptr, nullptr, nullptr);
        if (rc == ERROR_NO_MORE_ITEMS) break;
        ASSERT_EQ(rc, ERROR_SUCCESS);
        // On success the returned length leaves out the NUL.
        EXPECT_EQ(length, std::strlen(name.data()));
        names.emplace_back(name.data());
    }
    EXPECT_EQ(names, expected);
}

TEST_F(FixtureHives, EnumValueBufferRules) {
    const HKEY run = open(HKEY_LOCAL_MACHINE, kRun);
    std::array<char, 32> name{};
    std::array<std::uint8_t, 400> data{};
    std::uint32_t type = 0;

    // "Updater" needs 8 characters with its NUL.
    std::uint32_t nameLength = 7;
    std::uint32_t dataLength = data.size();
    EXPECT_EQ(registry.RegEnumValueA(run, 1, name.data(), &nameLength, &type, data.data(), &dataLength),
              ERROR_MORE_DATA);
    EXPECT_EQ(nameLength, 8u);

    const std::string updater = "\"C:\\Program Files\\Updater\\upd.exe\" /silent";
    nameLength = 8;
    // The name now fits but the data does not; the needed data size again counts the NUL.
    dataLength = 10;
    EXPECT_EQ(registry.RegEnumValueA(run, 1, name.data(), &nameLength, &type, data.data(), &dataLength),
              ERROR_MORE_DATA);
    EXPECT_EQ(dataLength, updater.size() + 1);

    nameLength = 8;
    dataLength = data.size();
    ASSERT_EQ(registry.RegEnumValueA(run, 1, name.data(), &nameLength, &type, data.data(), &dataLength), ERROR_SUCCESS);
    EXPECT_EQ(std::string(name.data()), "Updater");
    // On success the name length drops back to the count without the NUL, while the data length
    // keeps it.
    EXPECT_EQ(nameLength, 7u);
    EXPECT_EQ(type, REG_SZ);
    EXPECT_EQ(bytes(data.data(), dataLength), updater + '\0');

    // Size only, without a data buffer.
    nameLength = name.size();
    dataLength = 0;
    // Index 6 is "Long"; with no data buffer the call still reports its 300 bytes.
    ASSERT_EQ(registry.RegEnumValueA(run, 6, name.data(), &nameLength, &type, nullptr, &dataLength), ERROR_SUCCESS);
    EXPECT_EQ(std::string(name.data()), "Long");
    EXPECT_EQ(dataLength, 300u);

    nameLength = name.size();
    // Fourteen values, so index 14 is one past the last.
    EXPECT_EQ(registry.RegEnumValueA(run, 14, name.data(), &nameLength, nullptr, nullptr, nullptr),
              ERROR_NO_MORE_ITEMS);
    EXPECT_EQ(registry.RegEnumValueA(run, 0, nullptr, &nameLength, nullptr, nullptr, nullptr), ERROR_INVALID_PARAMETER);
    // A data buffer without a length pointer is refused.
    EXPECT_EQ(registry.RegEnumValueA(run, 0, name.data(), &nameLength, nullptr, data.data(), nullptr),
              ERROR_INVALID_PARAMETER);
    EXPECT_EQ(registry.RegCloseKey(run), ERROR_SUCCESS);
    // After RegCloseKey the same value is no longer a valid handle.
    EXPECT_EQ(registry.RegEnumValueA(run, 0, name.data(), &nameLength, nullptr, nullptr, nullptr),
              ERROR_INVALID_HANDLE);
}

TEST_F(FixtureHives, QueriedDataPerType) {
    const HKEY run = open(HKEY_LOCAL_MACHINE, kRun);
    using R = std::pair<std::uint32_t, std::string>;
    EXPECT_EQ(query(run, ""), R(REG_SZ, sz("C:\\Windows\\autorun.exe")));
    EXPECT_EQ(query(run, "PathExpand"), R(REG_EXPAND_SZ, sz("%SystemRoot%\\system32\\tray.exe")));
    // A DWORD comes out as four bytes, least significant first.
    EXPECT_EQ(query(run, "Flags"), R(REG_DWORD, std::string("\x2a\0\0\0", 4)));
    // Binary data comes out as written, with no NUL added.
    EXPECT_EQ(query(run, "Blob"), R(REG_BINARY, "\x0a\xff"));
    // UTF-8 in the file, Windows-1252 here; the name matches in either letter case.
    EXPECT_EQ(query(run, "CAF\xc9"), R(REG_SZ, sz("C:\\Caf\xe9\\menu \x80.exe")));
    // Characters that Windows-1252 cannot hold come out as '?', one for each.
    EXPECT_EQ(query(run, "Greek"), R(REG_SZ, sz("???.exe")));
    EXPECT_EQ(query(run, "Quote \"q\" [b] \\ back"), R(REG_SZ, sz("q.exe")));
    EXPECT_EQ(query(run, "EmptyText"), R(REG_SZ, sz("")));
    EXPECT_EQ(query(run, "EmptyBin"), R(REG_BINARY, ""));
    // Each string ends in a NUL and one more NUL closes the list: 3 + 1 + 3 + 1 + 1 = 9 bytes.
    EXPECT_EQ(query(run, "Multi"), R(REG_MULTI_SZ, std::string("one\0two\0\0", 9)));
    // A string type written as hex is still converted.
    EXPECT_EQ(query(run, "Wrapped"), R(REG_EXPAND_SZ, sz("%TEMP%\\w.exe")));
    const auto [longType, longData] = query(run, "Long");
    EXPECT_EQ(longType, REG_SZ);
    // 300 bytes including the NUL, so the last five bytes are ".exe" and its NUL, starting at 295.
    ASSERT_EQ(longData.size(), 300u);
    // 22 is the length of the prefix "C:\Program Files\Long\".
    EXPECT_EQ(longData.substr(0, 22), "C:\\Program Files\\Long\\");
    EXPECT_EQ(longData.substr(295), sz(".exe"));
    const HKEY user = open(HKEY_CURRENT_USER, kRun);  // a file with CR LF line ends
    EXPECT_EQ(query(user, "UserApp"), R(REG_SZ, sz("C:\\users\\me\\app.exe")));
}

TEST_F(FixtureHives, QueryBufferRules) {
    const HKEY run = open(HKEY_LOCAL_MACHINE, kRun);
    std::array<std::uint8_t, 256> data{};
    std::uint32_t type = 0;
    std::uint32_t size = data.size();
    // 256 bytes are too few for "Long", so the call fails and writes back the 300 it needs.
    EXPECT_EQ(registry.RegQueryValueExA(run, "Long", &type, data.data(), &size), ERROR_MORE_DATA);
    EXPECT_EQ(size, 300u);
    size = data.size();
    EXPECT_EQ(registry.RegQueryValueExA(run, "Nothing", &type, data.data(), &size), ERROR_FILE_NOT_FOUND);
    // A data buffer without a size pointer is refused.
    EXPECT_EQ(registry.RegQueryValueExA(run, "Long", &type, data.data(), nullptr), ERROR_INVALID_PARAMETER);
    type = 0;
    // With both data and size left out, the call still succeeds and reports the type.
    EXPECT_EQ(registry.RegQueryValueExA(run, "Flags", &type, nullptr, nullptr), ERROR_SUCCESS);
    EXPECT_EQ(type, REG_DWORD);
    // A key without a default value.
    const HKEY once = open(HKEY_LOCAL_MACHINE, kRun + "Once");
    size = data.size();
    EXPECT_EQ(registry.RegQueryValueExA(once, "", &type, data.data(), &size), ERROR_FILE_NOT_FOUND);
    // A key with no values has nothing at index 0.
    EXPECT_EQ(registry.RegEnumValueA(once, 0, reinterpret_cast<char*>(data.data()), &size, nullptr, nullptr, nullptr),
              ERROR_NO_MORE_ITEMS);
}

TEST_F(FixtureHives, EnumeratesSubkeys) {
    std::array<char, 16> name{};
    const HKEY ex = open(HKEY_LOCAL_MACHINE, kRun + "OnceEx");
    // RegEnumKeyA takes the buffer size by value, NUL included, and gives no size back.
    EXPECT_EQ(registry.RegEnumKeyA(ex, 0, name.data(), 4), ERROR_MORE_DATA);  // "0001" needs 5
    ASSERT_EQ(registry.RegEnumKeyA(ex, 0, name.data(), 5), ERROR_SUCCESS);
    EXPECT_EQ(std::string(name.data()), "0001");
    // RunOnceEx holds a single subkey.
    EXPECT_EQ(registry.RegEnumKeyA(ex, 1, name.data(), name.size()), ERROR_NO_MORE_ITEMS);

    std::vector<std::string> top;
    // A predefined root can be enumerated directly; the loop stops at the first result that is not
    // success.
    for (std::uint32_t k = 0; registry.RegEnumKeyA(HKEY_LOCAL_MACHINE, k, name.data(), name.size()) == ERROR_SUCCESS;
         ++k) {
        top.emplace_back(name.data());
    }
    EXPECT_EQ(top, (std::vector<std::string>{"Software", "System"}));

    // Opened for values only: listing subkeys is not granted.
    const HKEY valuesOnly = open(HKEY_LOCAL_MACHINE, kRun + "OnceEx", KEY_QUERY_VALUE);
    // KEY_QUERY_VALUE alone does not grant enumerating subkeys.
    EXPECT_EQ(registry.RegEnumKeyA(valuesOnly, 0, name.data(), name.size()), ERROR_ACCESS_DENIED);
}

TEST_F(FixtureHives, FollowsSymbolicLinksWithinTheMachineHive) {
    // Without REG_OPTION_OPEN_LINK the path is followed through the CurrentControlSet link to its
    // target, where Control holds this Name value.
    const HKEY control = open(HKEY_LOCAL_MACHINE, "System\\CurrentControlSet\\Control");
    EXPECT_EQ(query(control, "Name").second, sz("control"));
    HKEY link = 0;
    // With the option, the link key itself opens, and it holds the link's target as a REG_LINK
    // value.
    ASSERT_EQ(
        registry.RegOpenKeyExA(HKEY_LOCAL_MACHINE, "System\\CurrentControlSet", REG_OPTION_OPEN_LINK, KEY_READ, &link),
        ERROR_SUCCESS);
    EXPECT_EQ(query(link, "SymbolicLinkValue").first, REG_LINK);
}

TEST_F(FixtureHives, CloseRules) {
    const HKEY run = open(HKEY_LOCAL_MACHINE, kRun);
    EXPECT_EQ(registry.openHandleCount(), 1u);
    EXPECT_EQ(registry.RegCloseKey(run), ERROR_SUCCESS);
    // Closing twice fails the second time, because the first close released the handle.
    EXPECT_EQ(registry.RegCloseKey(run), ERROR_INVALID_HANDLE);
    EXPECT_EQ(registry.RegCloseKey(0), ERROR_INVALID_HANDLE);
    // Closing a predefined root succeeds and leaves the count of open handles untouched.
    EXPECT_EQ(registry.RegCloseKey(HKEY_LOCAL_MACHINE), ERROR_SUCCESS);
    EXPECT_EQ(registry.openHandleCount(), 0u);
}

TEST(HiveRegistryFiles, MissingOrBrokenFilesAreHivesWithoutKeys) {
    TempPrefix prefix;
    std::string garbage;
    // A fixed 100000-byte pattern, the same on every run.
    for (int k = 0; k < 100000; ++k) garbage += static_cast<char>((k * 37 + 11) & 0xFF);
    const std::vector<std::pair<const char*, std::string>> cases = {
        {"missing", ""},
        {"empty", ""},
        {"wrong first line", "WINE REGISTRY Version 1\n[Software]\n\"a\"=\"b\"\n"},
        {"binary garbage", garbage},
    };
    for (const auto& [what, content] : cases) {
        SCOPED_TRACE(what);
        // fs::remove returns false rather than throwing when the file is absent, as it is in the
        // first round.
        fs::remove(prefix.path / "system.reg");
        if (std::string(what) != "missing") prefix.write("system.reg", content);
        // A fresh registry for each case, so nothing parsed in an earlier round carries over.
        HiveRegistry registry(prefix.path);
        HKEY h = 0;
        EXPECT_EQ(registry.RegOpenKeyExA(HKEY_LOCAL_MACHINE, "Software", 0, KEY_READ, &h), ERROR_FILE_NOT_FOUND);
        // The root key opens even when the hive holds no keys, and it has no subkeys.
        ASSERT_EQ(registry.RegOpenKeyExA(HKEY_LOCAL_MACHINE, "", 0, KEY_READ, &h), ERROR_SUCCESS);
        std::array<char, 8> name{};
        EXPECT_EQ(registry.RegEnumKeyA(h, 0, name.data(), name.size()), ERROR_NO_MORE_ITEMS);
    }
    // A prefix folder that does not exist still builds a registry; its opens report missing keys.
    HiveRegistry none(prefix.path / "does-not-exist");
    HKEY h = 0;
    EXPECT_EQ(none.RegOpenKeyExA(HKEY_CURRENT_USER, kRun, 0, KEY_READ, &h), ERROR_FILE_NOT_FOUND);
}

// Before, the open of a FIFO waited for a writer that never came and the window froze.
TEST(HiveRegistryFiles, AFifoOrFolderAtAHiveIsAHiveWithoutKeys) {
    TempPrefix prefix;
    prefix.write("system.reg", "WINE REGISTRY Version 2\n[Software\\\\Run]\n\"a\"=\"1\"\n");
    // A named pipe where user.reg belongs; opening it must not block the registry.
    ASSERT_EQ(::mkfifo((prefix.path / "user.reg").c_str(), 0600), 0);
    HiveRegistry registry(prefix.path);
    HKEY h = 0;
    EXPECT_EQ(registry.RegOpenKeyExA(HKEY_CURRENT_USER, kRun, 0, KEY_READ, &h), ERROR_FILE_NOT_FOUND);
    // The broken user hive does not affect the machine hive beside it.
    EXPECT_EQ(registry.RegOpenKeyExA(HKEY_LOCAL_MACHINE, "Software\\Run", 0, KEY_READ, &h), ERROR_SUCCESS);

    fs::remove(prefix.path / "user.reg");
    fs::create_directory(prefix.path / "user.reg");
    // The same registry sees the folder that replaced the pipe, because the file is looked at
    // again on each open.
    EXPECT_EQ(registry.RegOpenKeyExA(HKEY_CURRENT_USER, kRun, 0, KEY_READ, &h), ERROR_FILE_NOT_FOUND);
}

TEST(HiveRegistryFiles, HundredThousandValuesInOneKey) {
    TempPrefix prefix;
    std::string text = "WINE REGISTRY Version 2\n[Run]\n";
    // Each line is a quoted name, "=" and a quoted string, as the hive format writes a string
    // value.
    for (int k = 0; k < 100000; ++k) text += "\"App" + std::to_string(k) + "\"=\"app" + std::to_string(k) + ".exe\"\n";
    prefix.write("user.reg", text);
    HiveRegistry registry(prefix.path);
    HKEY h = 0;
    ASSERT_EQ(registry.RegOpenKeyExA(HKEY_CURRENT_USER, "run", 0, KEY_READ, &h), ERROR_SUCCESS);
    std::array<char, 16> name{};
    std::uint32_t index = 0;
    for (;; ++index) {
        std::uint32_t length = name.size();
        // The loop leaves index at the count of values; the check on name relies on the failing
        // last call leaving the buffer as the last success wrote it.
        if (registry.RegEnumValueA(h, index, name.data(), &length, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
    }
    EXPECT_EQ(index, 100000u);
    EXPECT_EQ(std::string(name.data()), "App99999");
    std::array<std::uint8_t, 16> data{};
    std::uint32_t size = data.size();
    // The name matches in another letter case, and a null type pointer is accepted.
    ASSERT_EQ(registry.RegQueryValueExA(h, "APP99999", nullptr, data.data(), &size), ERROR_SUCCESS);
    EXPECT_EQ(bytes(data.data(), size), sz("app99999.exe"));
}

TEST(HiveRegistryFiles, TruncatedFileKeepsWhatCouldBeRead) {
    TempPrefix prefix;
    // The file ends inside a hex value continued onto a second line, after its second byte.
    prefix.write("system.reg", "WINE REGISTRY Version 2\n[Software\\\\Run]\n\"a\"=\"1\"\n\"b\"=hex:01,\\\n  02,");
    HiveRegistry registry(prefix.path);
    HKEY h = 0;
    ASSERT_EQ(registry.RegOpenKeyExA(HKEY_LOCAL_MACHINE, "Software\\Run", 0, KEY_READ, &h), ERROR_SUCCESS);
    std::uint32_t size = 0;
    EXPECT_EQ(registry.RegQueryValueExA(h, "a", nullptr, nullptr, &size), ERROR_SUCCESS);
    EXPECT_EQ(registry.RegQueryValueExA(h, "b", nullptr, nullptr, &size), ERROR_SUCCESS);
    // Both bytes read before the cut are kept: 01 and 02.
    EXPECT_EQ(size, 2u);
}

TEST(HiveRegistryFiles, ParsesOnceAndAgainWhenTheFileChanges) {
    TempPrefix prefix;
    prefix.write("system.reg", "WINE REGISTRY Version 2\n[K]\n\"v\"=\"old\"\n");
    HiveRegistry registry(prefix.path);
    // Builds the string up to the first NUL, so its results compare without the terminator.
    auto read = [&](HKEY key) {
        std::array<std::uint8_t, 16> data{};
        std::uint32_t size = data.size();
        EXPECT_EQ(registry.RegQueryValueExA(key, "v", nullptr, data.data(), &size), ERROR_SUCCESS);
        return std::string(reinterpret_cast<const char*>(data.data()));
    };
    auto open = [&] {
        HKEY h = 0;
        EXPECT_EQ(registry.RegOpenKeyExA(HKEY_LOCAL_MACHINE, "K", 0, KEY_READ, &h), ERROR_SUCCESS);
        return h;
    };
    const HKEY first = open();
    const HKEY second = open();
    EXPECT_EQ(read(second), "old");
    // Two opens of an unchanged file share a single parse.
    EXPECT_EQ(registry.parseCount(), 1u);

    // Same size, different bytes, a later modification time.
    prefix.write("system.reg", "WINE REGISTRY Version 2\n[K]\n\"v\"=\"new\"\n");
    // Moving the modification time five seconds ahead makes the change visible even on a file
    // system with coarse time stamps, since the size is unchanged.
    fs::last_write_time(prefix.path / "system.reg",
                        fs::last_write_time(prefix.path / "system.reg") + std::chrono::seconds(5));
    const HKEY third = open();
    EXPECT_EQ(registry.parseCount(), 2u);
    EXPECT_EQ(read(third), "new");
    // The first handle still reads the content parsed when it was opened.
    EXPECT_EQ(read(first), "old");  // a handle keeps the content it was opened on

    // Another size, the same modification time.
    const auto time = fs::last_write_time(prefix.path / "system.reg");
    prefix.write("system.reg", "WINE REGISTRY Version 2\n[K]\n\"v\"=\"newer\"\n");
    // The time is put back, so only the new size shows the change, and that alone triggers a
    // parse.
    fs::last_write_time(prefix.path / "system.reg", time);
    EXPECT_EQ(read(open()), "newer");
    EXPECT_EQ(registry.parseCount(), 3u);

    fs::remove(prefix.path / "system.reg");
    HKEY h = 0;
    // Once the file is gone its keys are gone too, though earlier parses were cached.
    EXPECT_EQ(registry.RegOpenKeyExA(HKEY_LOCAL_MACHINE, "K", 0, KEY_READ, &h), ERROR_FILE_NOT_FOUND);
}

// Values are decoded from the bytes of the file they were read from, which an open handle keeps
// alive after the file changes and the cache moves on to the new content.
TEST(HiveRegistryFiles, OpenHandleDecodesFromTheFileItWasOpenedOn) {
    TempPrefix prefix;
    // The string holds escaped backslashes and quotes, and "h" is hex continued onto a second
    // line; both are decoded only when queried.
    prefix.write("system.reg", "WINE REGISTRY Version 2\n[K]\n\"s\"=\"C:\\\\old \\\"q\\\"\"\n\"h\"=hex:0a,\\\n  0b\n");
    HiveRegistry registry(prefix.path);
    HKEY old = 0;
    ASSERT_EQ(registry.RegOpenKeyExA(HKEY_LOCAL_MACHINE, "K", 0, KEY_READ, &old), ERROR_SUCCESS);
    // The longer content changes the file size, so the next open parses again without touching the
    // time stamp.
    prefix.write("system.reg", "WINE REGISTRY Version 2\n[K]\n\"s\"=\"replaced by something longer\"\n");
    HKEY fresh = 0;
    ASSERT_EQ(registry.RegOpenKeyExA(HKEY_LOCAL_MACHINE, "K", 0, KEY_READ, &fresh), ERROR_SUCCESS);
    ASSERT_EQ(registry.parseCount(), 2u);
    auto query = [&](HKEY key, const std::string& name) {
        std::array<std::uint8_t, 64> data{};
        std::uint32_t size = data.size();
        const long rc = registry.RegQueryValueExA(key, name, nullptr, data.data(), &size);
        // Failures come back as text, so a wrong code shows in the comparison itself.
        return rc == ERROR_SUCCESS ? bytes(data.data(), size) : "error " + std::to_string(rc);
    };
    // Two rounds show that decoding one handle leaves the other handle's later results unchanged.
    for (int round = 0; round < 2; ++round) {
        EXPECT_EQ(query(old, "s"), sz("C:\\old \"q\""));
        EXPECT_EQ(query(old, "h"), "\x0a\x0b");
        EXPECT_EQ(query(fresh, "s"), sz("replaced by something longer"));
        // The new content has no "h"; 2 is ERROR_FILE_NOT_FOUND.
        EXPECT_EQ(query(fresh, "h"), "error 2");
    }
}

}  // namespace
}  // namespace korvalen::platform::hive

namespace korvalen::platform::hive {
namespace {

// A Wine prefix holds both views in one hive, the 32-bit one under Software\Wow6432Node, and its
// services under System\CurrentControlSet.
TEST(HiveRegistryViews, The32BitViewOfTheMachinesSoftwareIsWow6432Node) {
    TempPrefix prefix;
    // A number after a section's closing bracket does not keep the section from being read.
    prefix.write("system.reg",
                 "WINE REGISTRY Version 2\n"
                 "[Software\\\\Microsoft\\\\Windows\\\\CurrentVersion\\\\Run] 1\n\"Native\"=\"a.exe\"\n"
                 "[Software\\\\Wow6432Node\\\\Microsoft\\\\Windows\\\\CurrentVersion\\\\Run] 1\n\"Old\"=\"b.exe\"\n"
                 "[System\\\\Select] 1\n\"Current\"=dword:00000001\n"
                 "[System\\\\CurrentControlSet\\\\Services\\\\PlugPlay] 1\n\"Start\"=dword:00000003\n");
    prefix.write("user.reg",
                 "WINE REGISTRY Version 2\n"
                 "[Software\\\\Microsoft\\\\Windows\\\\CurrentVersion\\\\Run] 1\n\"Mine\"=\"c.exe\"\n");
    HiveRegistry registry(prefix.path);
    // A null firstValue means only the return code is checked for that case.
    const struct {
        HKEY root;
        std::string path;
        std::uint32_t access;
        long expected;
        const char* firstValue;
    } cases[] = {
        {HKEY_LOCAL_MACHINE, kRun, KEY_READ | KEY_WOW64_64KEY, ERROR_SUCCESS, "Native"},
        {HKEY_LOCAL_MACHINE, kRun, KEY_READ | KEY_WOW64_32KEY, ERROR_SUCCESS, "Old"},
        {HKEY_LOCAL_MACHINE, "\\SOFTWARE\\\\microsoft\\Windows\\CurrentVersion\\Run", KEY_READ | KEY_WOW64_32KEY,
         ERROR_SUCCESS, "Old"},
        // Asked for the 32-bit view's own path, the key is not looked for twice as deep.
        {HKEY_LOCAL_MACHINE, "Software\\Wow6432Node\\Microsoft\\Windows\\CurrentVersion\\Run",
         KEY_READ | KEY_WOW64_32KEY, ERROR_SUCCESS, "Old"},
        {HKEY_LOCAL_MACHINE, "Software\\Wow6432Node", KEY_READ | KEY_WOW64_64KEY, ERROR_SUCCESS, nullptr},
        {HKEY_LOCAL_MACHINE, "System\\Select", KEY_READ | KEY_WOW64_32KEY, ERROR_SUCCESS, "Current"},
        {HKEY_LOCAL_MACHINE, "System\\CurrentControlSet\\Services\\PlugPlay", KEY_READ | KEY_WOW64_64KEY, ERROR_SUCCESS,
         "Start"},
        {HKEY_CURRENT_USER, kRun, KEY_READ | KEY_WOW64_32KEY, ERROR_SUCCESS, "Mine"},
        {HKEY_LOCAL_MACHINE, kRun, KEY_ALL_ACCESS | KEY_WOW64_32KEY, ERROR_ACCESS_DENIED, nullptr},
    };
    for (const auto& c : cases) {
        HKEY h = 0;
        ASSERT_EQ(registry.RegOpenKeyExA(c.root, c.path, 0, c.access, &h), c.expected) << c.path;
        if (c.firstValue == nullptr) continue;
        char name[64];
        std::uint32_t length = sizeof name;
        ASSERT_EQ(registry.RegEnumValueA(h, 0, name, &length, nullptr, nullptr, nullptr), ERROR_SUCCESS) << c.path;
        // The returned length, which leaves out the NUL, bounds the name.
        EXPECT_EQ(std::string(name, length), c.firstValue) << c.path;
        registry.RegCloseKey(h);
    }
}

}  // namespace
}  // namespace korvalen::platform::hive
