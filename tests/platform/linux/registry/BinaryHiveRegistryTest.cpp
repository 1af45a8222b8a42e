/*
 * Tests BinaryHiveRegistry, which answers Win32-style RegOpenKeyExA, RegQueryValueExA,
 * RegEnumValueA, RegEnumKeyA and RegCloseKey calls from hive files on disk: a SOFTWARE hive and an
 * optional SYSTEM hive under HKEY_LOCAL_MACHINE, and a user hive under HKEY_CURRENT_USER. The
 * fixture class checks open codes, stored value types and bytes, enumeration order and buffer-size
 * answers. The free tests cover damaged, missing and non-file hives, reporting each problem once
 * through a callback, rereading a user hive replaced on disk while earlier handles keep the old
 * one, reading SYSTEM only when a key below it is opened, and the 32-bit view. openHandleCount and
 * loadCount expose handle bookkeeping and how many hive loads took place.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <cstdlib>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "platform/linux/registry/BinaryHiveRegistry.h"

namespace korvalen::platform::hive {
namespace {

namespace fs = std::filesystem;

// Fixture hive files; some are damaged on purpose.
const fs::path kHives = fs::path(KORVALEN_WINDOWS_DATA) / "hives";
const std::string kCurrentVersion = "Software\\Microsoft\\Windows\\CurrentVersion";
const std::string kRun = kCurrentVersion + "\\Run";

// Copies exactly size bytes, so embedded and trailing NULs are kept and string data is compared
// with its terminator.
std::string bytes(const std::vector<std::uint8_t>& data, std::uint32_t size) {
    return std::string(reinterpret_cast<const char*>(data.data()), size);
}

class BinaryHives : public ::testing::Test {
protected:
    // Built fresh for each test from the SOFTWARE and a user hive, with no SYSTEM hive.
    BinaryHiveRegistry registry{kHives / "software.hive", kHives / "alice.hive"};

    // On failure the expectation is recorded and 0 is returned, so later calls on it see an
    // invalid handle.
    HKEY open(HKEY root, const std::string& path) {
        HKEY h = 0;
        EXPECT_EQ(registry.RegOpenKeyExA(root, path, 0, KEY_READ, &h), ERROR_SUCCESS) << path;
        return h;
    }
    // Two calls: the first, with no data buffer, learns the size; the second fills a buffer of
    // that size. Returns the type and the exact stored bytes.
    std::pair<std::uint32_t, std::string> query(HKEY key, const std::string& name) {
        std::uint32_t type = 0;
        std::uint32_t size = 0;
        EXPECT_EQ(registry.RegQueryValueExA(key, name, &type, nullptr, &size), ERROR_SUCCESS) << name;
        std::vector<std::uint8_t> data(size);
        EXPECT_EQ(registry.RegQueryValueExA(key, name, &type, data.data(), &size), ERROR_SUCCESS) << name;
        return {type, bytes(data, size)};
    }
    // Value names as a listing of names alone sees them, up to the first non-zero code.
    std::vector<std::string> valueNames(HKEY key, long* end = nullptr) {
        std::vector<std::string> names;
        for (std::uint32_t i = 0;; ++i) {
            // 16384 bytes per call; length is reset on each pass because the call overwrites it.
            char name[16384];
            std::uint32_t length = sizeof name;
            // Asks for the name only: type, data and data size are null.
            const long rc = registry.RegEnumValueA(key, i, name, &length, nullptr, nullptr, nullptr);
            // The first failing index ends the listing; end receives that code,
            // ERROR_NO_MORE_ITEMS at a normal end.
            if (rc != ERROR_SUCCESS) {
                if (end != nullptr) *end = rc;
                return names;
            }
            names.emplace_back(name, length);
        }
    }
};

// Paths ignore case and stray, leading, trailing or doubled backslashes; an empty path opens the
// root itself; a value name is no key; any write right is refused even beside KEY_READ, but a
// missing key answers not found first. HKEY_CURRENT_USER paths start at the user hive's root, and
// an unknown root handle is invalid.
TEST_F(BinaryHives, OpenGivesTheWin32Codes) {
    struct Case {
        HKEY root;
        std::string path;
        std::uint32_t access;
        long expected;
    };
    const Case cases[] = {
        {HKEY_LOCAL_MACHINE, kRun, KEY_READ, ERROR_SUCCESS},
        {HKEY_LOCAL_MACHINE, "SOFTWARE\\microsoft\\WINDOWS\\currentversion\\rUN", KEY_READ, ERROR_SUCCESS},
        {HKEY_LOCAL_MACHINE, "\\Software\\\\Microsoft\\", KEY_READ, ERROR_SUCCESS},
        {HKEY_LOCAL_MACHINE, "", KEY_READ, ERROR_SUCCESS},
        {HKEY_LOCAL_MACHINE, kCurrentVersion + "\\RunServices", KEY_READ, ERROR_FILE_NOT_FOUND},
        {HKEY_LOCAL_MACHINE, "System\\CurrentControlSet", KEY_READ, ERROR_FILE_NOT_FOUND},
        {HKEY_LOCAL_MACHINE, kRun + "\\SecurityHealth", KEY_READ, ERROR_FILE_NOT_FOUND},
        {HKEY_LOCAL_MACHINE, kRun, KEY_ALL_ACCESS, ERROR_ACCESS_DENIED},
        {HKEY_LOCAL_MACHINE, kRun, KEY_READ | KEY_SET_VALUE, ERROR_ACCESS_DENIED},
        {HKEY_LOCAL_MACHINE, kRun + "\\Missing", KEY_ALL_ACCESS, ERROR_FILE_NOT_FOUND},
        {HKEY_CURRENT_USER, kRun, KEY_READ, ERROR_SUCCESS},
        {HKEY_CURRENT_USER, "Microsoft", KEY_READ, ERROR_FILE_NOT_FOUND},
        {0x1234, "", KEY_READ, ERROR_INVALID_HANDLE},
    };
    for (const Case& c : cases) {
        HKEY h = 0;
        EXPECT_EQ(registry.RegOpenKeyExA(c.root, c.path, 0, c.access, &h), c.expected) << c.path;
        // A handle is written exactly when the open succeeds.
        EXPECT_EQ(h != 0, c.expected == ERROR_SUCCESS) << c.path;
        if (h != 0) {
            EXPECT_EQ(registry.RegCloseKey(h), ERROR_SUCCESS);
        }
    }
    // Every handle opened above was closed, so none remains.
    EXPECT_EQ(registry.openHandleCount(), 0u);
    HKEY h = open(HKEY_LOCAL_MACHINE, kRun);
    ASSERT_EQ(registry.RegCloseKey(h), ERROR_SUCCESS);
    // A second close of the same handle fails, and the closed handle can no longer be queried.
    EXPECT_EQ(registry.RegCloseKey(h), ERROR_INVALID_HANDLE);
    std::uint32_t size = 0;
    EXPECT_EQ(registry.RegQueryValueExA(h, "Updater", nullptr, nullptr, &size), ERROR_INVALID_HANDLE);
}

TEST_F(BinaryHives, EveryValueTypeAsStored) {
    const HKEY run = open(HKEY_LOCAL_MACHINE, kRun);
    struct Case {
        std::string name;
        std::uint32_t type;
        std::string data;
    };
    using namespace std::string_literals;
    // Types come back as stored, including a type number outside the named ones and REG_NONE with
    // no bytes; "" reads the default value and "updater" finds "Updater", so lookup ignores case.
    const Case cases[] = {
        {"SecurityHealth", REG_SZ, "C:\\Windows\\System32\\SecurityHealthSystray.exe\0"s},
        {"updater", REG_SZ, "C:\\Program Files\\Updater\\upd.exe /background\0"s},
        {"Expanded", REG_EXPAND_SZ, "%SystemRoot%\\expand.exe\0"s},
        {"Multi", REG_MULTI_SZ, "one\0two\0"s},
        {"Flags", REG_DWORD, "\x2a\0\0\0"s},
        {"Blob", REG_BINARY, "\x0a\xff"s},
        {"Quad", REG_QWORD, "\x01\x02\x03\x04\x05\x06\x07\x08"s},
        {"Nothing", REG_NONE, ""s},
        {"Odd", 0x4d2, "\x01"s},
        {"", REG_SZ, "default command\0"s},
    };
    for (const Case& c : cases) EXPECT_EQ(query(run, c.name), std::make_pair(c.type, c.data)) << c.name;
    std::uint32_t size = 0;
    EXPECT_EQ(registry.RegQueryValueExA(run, "NoSuchValue", nullptr, nullptr, &size), ERROR_FILE_NOT_FOUND);

    // Windows-1252 holds the e acute and the i diaeresis, not the omega or the snowman; the name
    // with "?" names no value, as with the "A" calls on Windows.
    char name[32];
    std::uint32_t nameLength = sizeof name;
    std::uint8_t data[32];
    std::uint32_t dataLength = sizeof data;
    std::uint32_t type = 0;
    // Index 10 is the eleventh and last value of Run.
    ASSERT_EQ(registry.RegEnumValueA(run, 10, name, &nameLength, &type, data, &dataLength), ERROR_SUCCESS);
    EXPECT_EQ(std::string(name, nameLength), "Caf\xe9 ?");
    EXPECT_EQ(type, REG_SZ);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(data), dataLength), "na\xefve ?\0"s);
    // The converted name differs from the stored one, so looking it up again fails.
    EXPECT_EQ(registry.RegQueryValueExA(run, name, nullptr, nullptr, &size), ERROR_FILE_NOT_FOUND);
}

TEST_F(BinaryHives, EnumerationKeepsTheStoredOrderAndTheBufferRules) {
    const HKEY run = open(HKEY_LOCAL_MACHINE, kRun);
    long end = 0;
    const std::vector<std::string> names = valueNames(run, &end);
    EXPECT_EQ(end, ERROR_NO_MORE_ITEMS);
    // In the order the hive stores them, not sorted.
    EXPECT_EQ(names, (std::vector<std::string>{"SecurityHealth", "Updater", "Expanded", "Multi", "Flags", "Blob",
                                               "Quad", "Nothing", "Odd", "", "Caf\xe9 ?"}));

    // A name buffer too small: the size it needs, with its NUL.
    const std::uint32_t index = 0;
    char name[8];
    std::uint32_t nameLength = sizeof name;
    std::uint32_t dataLength = 0;
    // An 8-byte buffer cannot hold "SecurityHealth" (14 characters), so the call fails and reports
    // 15, the length plus its NUL.
    EXPECT_EQ(registry.RegEnumValueA(run, index, name, &nameLength, nullptr, nullptr, &dataLength), ERROR_MORE_DATA);
    EXPECT_EQ(nameLength, 15u);
    // A data buffer too small: the size it needs, in Windows-1252.
    char wide[64];
    nameLength = sizeof wide;
    std::uint8_t data[8];
    dataLength = sizeof data;
    std::uint32_t type = 0;
    // The name buffer is ample so only the data is short:
    // "C:\Windows\System32\SecurityHealthSystray.exe" is 45 characters, plus the NUL gives 46.
    EXPECT_EQ(registry.RegEnumValueA(run, index, wide, &nameLength, &type, data, &dataLength), ERROR_MORE_DATA);
    EXPECT_EQ(dataLength, 46u);

    const HKEY order = open(HKEY_LOCAL_MACHINE, kCurrentVersion + "\\Order");
    std::vector<std::string> subkeys;
    char sub[256];
    std::uint32_t i = 0;
    // RegEnumKeyA takes the buffer size by value; the loop stops at the first failure and the next
    // check requires that to be the end.
    for (; registry.RegEnumKeyA(order, i, sub, sizeof sub) == ERROR_SUCCESS; ++i) subkeys.emplace_back(sub);
    EXPECT_EQ(registry.RegEnumKeyA(order, i, sub, sizeof sub), ERROR_NO_MORE_ITEMS);
    // Subkeys keep stored order and stored case.
    EXPECT_EQ(subkeys, (std::vector<std::string>{"Alpha", "beta", "Gamma", "zeta"}));
    // Five bytes cannot hold "Alpha" (5 characters) with its NUL (6), so the call answers
    // ERROR_MORE_DATA.
    EXPECT_EQ(registry.RegEnumKeyA(order, 0, sub, 5), ERROR_MORE_DATA);
    // With no SYSTEM hive, the machine root lists only SOFTWARE.
    EXPECT_EQ(registry.RegEnumKeyA(HKEY_LOCAL_MACHINE, 0, sub, sizeof sub), ERROR_SUCCESS);
    EXPECT_STREQ(sub, "SOFTWARE");
    EXPECT_EQ(registry.RegEnumKeyA(HKEY_LOCAL_MACHINE, 1, sub, sizeof sub), ERROR_NO_MORE_ITEMS);
}

TEST_F(BinaryHives, LongValuesAreWholeAndHideNothingAfterThem) {
    const HKEY huge = open(HKEY_LOCAL_MACHINE, kCurrentVersion + "\\Huge");
    const auto big = query(huge, "Big");
    EXPECT_EQ(big.first, REG_SZ);
    // 40000 characters plus the NUL come back whole from one query.
    EXPECT_EQ(big.second, std::string(40000, 'B') + '\0');

    const HKEY runOnce = open(HKEY_LOCAL_MACHINE, kCurrentVersion + "\\RunOnce");
    EXPECT_EQ(query(runOnce, "Long").second, std::string(300, 'L') + '\0');
    // The 300-character value does not hide "AfterLong", stored after it.
    EXPECT_EQ(valueNames(runOnce), (std::vector<std::string>{"Cleanup", "Long", "AfterLong"}));

    const HKEY user = open(HKEY_CURRENT_USER, kRun);
    // HKEY_CURRENT_USER reads come from the user hive given second to the constructor.
    EXPECT_EQ(query(user, "AliceChat").second, std::string("C:\\Users\\Alice\\AppData\\chat.exe --tray") + '\0');
}

// A hive file as it may be found on a damaged or uncleanly shut down disk.
TEST(BinaryHiveDamage, WhatCanBeReadIsListedAndTheRestFailsToOpen) {
    // For each file: the result of opening Run and how many of its values can be listed.
    struct Case {
        std::string file;
        long openRun;
        std::size_t runValues;
    };
    const Case cases[] = {
        {"software.hive", ERROR_SUCCESS, 11},
        // Unreplayed transaction logs: the hive itself is read as it stands.
        {"dirty.hive", ERROR_SUCCESS, 11},
        {"broken-value.hive", ERROR_SUCCESS, 11},
        {"truncated.hive", ERROR_REGISTRY_CORRUPT, 0},
        {"broken-list.hive", ERROR_REGISTRY_CORRUPT, 0},
        {"empty.hive", ERROR_FILE_NOT_FOUND, 0},
        {"no-such.hive", ERROR_FILE_NOT_FOUND, 0},
        // Not a hive at all.
        {"../make-fixtures.py", ERROR_REGISTRY_CORRUPT, 0},
    };
    for (const Case& c : cases) {
        // The empty user hive path leaves HKEY_CURRENT_USER without keys.
        BinaryHiveRegistry registry(kHives / c.file, {});
        HKEY run = 0;
        EXPECT_EQ(registry.RegOpenKeyExA(HKEY_LOCAL_MACHINE, kRun, 0, KEY_READ, &run), c.openRun) << c.file;
        std::size_t count = 0;
        char name[256];
        std::uint32_t length = sizeof name;
        // length is reset after each success because the call overwrites it.
        while (run != 0 && registry.RegEnumValueA(run, static_cast<std::uint32_t>(count), name, &length, nullptr,
                                                  nullptr, nullptr) == ERROR_SUCCESS) {
            ++count;
            length = sizeof name;
        }
        EXPECT_EQ(count, c.runValues) << c.file;
        // The machine's root always opens; the user's hive is absent here.
        HKEY root = 0;
        // The machine root opens even when the SOFTWARE hive cannot be read.
        EXPECT_EQ(registry.RegOpenKeyExA(HKEY_LOCAL_MACHINE, "", 0, KEY_READ, &root), ERROR_SUCCESS);
        EXPECT_EQ(registry.RegOpenKeyExA(HKEY_CURRENT_USER, kRun, 0, KEY_READ, &root), ERROR_FILE_NOT_FOUND);
    }
    // The value whose data cannot be read fails alone.
    BinaryHiveRegistry registry(kHives / "broken-value.hive", {});
    HKEY run = 0;
    ASSERT_EQ(registry.RegOpenKeyExA(HKEY_LOCAL_MACHINE, kRun, 0, KEY_READ, &run), ERROR_SUCCESS);
    std::uint32_t size = 0;
    // Only the damaged value fails; its neighbour in the same key still reads.
    EXPECT_EQ(registry.RegQueryValueExA(run, "Updater", nullptr, nullptr, &size), ERROR_REGISTRY_CORRUPT);
    EXPECT_EQ(registry.RegQueryValueExA(run, "SecurityHealth", nullptr, nullptr, &size), ERROR_SUCCESS);
}

// Before, the open of a FIFO waited for a writer that never came and the window froze.
TEST(BinaryHiveDamage, AFifoAtAHiveIsAHiveWithoutKeys) {
    // Both hive paths are FIFOs; opens must return, with the hives treated as empty: keys are not
    // found but the machine root opens.
    std::string pattern = (fs::temp_directory_path() / "korvalen-binhive-XXXXXX").string();
    const fs::path dir = ::mkdtemp(pattern.data());
    ASSERT_EQ(::mkfifo((dir / "NTUSER.DAT").c_str(), 0600), 0);
    ASSERT_EQ(::mkfifo((dir / "SOFTWARE").c_str(), 0600), 0);
    BinaryHiveRegistry registry(dir / "SOFTWARE", dir / "NTUSER.DAT");
    HKEY h = 0;
    EXPECT_EQ(registry.RegOpenKeyExA(HKEY_CURRENT_USER, kRun, 0, KEY_READ, &h), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(registry.RegOpenKeyExA(HKEY_LOCAL_MACHINE, kRun, 0, KEY_READ, &h), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(registry.RegOpenKeyExA(HKEY_LOCAL_MACHINE, "", 0, KEY_READ, &h), ERROR_SUCCESS);
    fs::remove_all(dir);
}

// The window only says "Couldn't open the registry": the terminal gets the file and the reason,
// once per problem however many keys meet it.
TEST(BinaryHiveDamage, EachProblemIsReportedOnceWithTheFileAndWhatIsWrong) {
    // Lines arrive through the callback given as the last constructor argument; a missing file and
    // a sound hive report nothing.
    std::string pattern = (fs::temp_directory_path() / "korvalen-binhive-XXXXXX").string();
    const fs::path dir = ::mkdtemp(pattern.data());
    ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
    fs::create_directory(dir / "folder");
    struct Case {
        fs::path file;
        std::string problem;  // empty: nothing to report
    };
    const Case cases[] = {
        {kHives / "software.hive", ""},
        {kHives / "no-such.hive", ""},
        {kHives / "truncated.hive", "is damaged: its header or first blocks cannot be read."},
        {kHives / "broken-list.hive",
         "is damaged: a key's list of subkeys cannot be read (looking for \"Microsoft\"); what lies beneath it is "
         "left out."},
        {kHives / ".." / "make-fixtures.py", "is not a registry hive (it lacks a hive's header)."},
        {dir / "fifo", "is a FIFO, not a hive file."},
        {dir / "folder", "is a folder, not a hive file."},
    };
    for (const Case& c : cases) {
        std::vector<std::string> lines;
        // The same file serves as SOFTWARE and user hive; only machine keys are opened, three
        // times, and still at most one line may appear.
        BinaryHiveRegistry registry(c.file, c.file, [&](const std::string& line) { lines.push_back(line); });
        for (int k = 0; k < 3; ++k) {
            HKEY key = 0;
            registry.RegOpenKeyExA(HKEY_LOCAL_MACHINE, kRun, 0, KEY_READ, &key);
        }
        std::vector<std::string> expected;
        if (!c.problem.empty())
            expected.push_back("Korvalen: the registry hive \"" + c.file.string() + "\" " + c.problem);
        EXPECT_EQ(lines, expected) << c.file;
    }
    fs::remove_all(dir);
}

TEST(BinaryHiveReload, AChangedFileIsReadAgainAndOpenHandlesKeepTheirHive) {
    std::string pattern = (fs::temp_directory_path() / "korvalen-binhive-XXXXXX").string();
    const fs::path dir = ::mkdtemp(pattern.data());
    const fs::path user = dir / "NTUSER.DAT";
    fs::copy_file(kHives / "alice.hive", user);
    BinaryHiveRegistry registry(kHives / "software.hive", user);
    HKEY before = 0;
    ASSERT_EQ(registry.RegOpenKeyExA(HKEY_CURRENT_USER, kRun, 0, KEY_READ, &before), ERROR_SUCCESS);
    HKEY again = 0;
    ASSERT_EQ(registry.RegOpenKeyExA(HKEY_CURRENT_USER, kRun, 0, KEY_READ, &again), ERROR_SUCCESS);
    // Opening again while the file is unchanged reuses the loaded hive.
    EXPECT_EQ(registry.loadCount(), 1u);

    fs::copy_file(kHives / "bob.hive", dir / "new");
    // The rename puts another hive in place of the open file, so the next open loads it again.
    fs::rename(dir / "new", user);
    HKEY after = 0;
    ASSERT_EQ(registry.RegOpenKeyExA(HKEY_CURRENT_USER, kRun, 0, KEY_READ, &after), ERROR_SUCCESS);
    EXPECT_EQ(registry.loadCount(), 2u);
    std::uint32_t size = 0;
    EXPECT_EQ(registry.RegQueryValueExA(after, "BobSync", nullptr, nullptr, &size), ERROR_SUCCESS);
    // The handle opened before the change still reads the earlier hive's value.
    EXPECT_EQ(registry.RegQueryValueExA(before, "AliceChat", nullptr, nullptr, &size), ERROR_SUCCESS);
    fs::remove_all(dir);
}

}  // namespace
}  // namespace korvalen::platform::hive

namespace korvalen::platform::hive {
namespace {

// A full installation tree whose hives lie at their Windows paths.
const fs::path kInstall = fs::path(KORVALEN_WINDOWS_DATA) / "install";

// Lists subkey names until the first failing index.
std::vector<std::string> subkeyNames(Registry& registry, HKEY key) {
    std::vector<std::string> names;
    char name[256];
    for (std::uint32_t i = 0; registry.RegEnumKeyA(key, i, name, sizeof name) == ERROR_SUCCESS; ++i) {
        names.emplace_back(name);
    }
    return names;
}

TEST(BinaryHiveMachine, TheSystemHiveIsSystemAndReadOnlyWhenAKeyBelowItIsOpened) {
    // The third constructor argument is the SYSTEM hive.
    BinaryHiveRegistry registry(kHives / "software.hive", {}, kHives / "system.hive");
    HKEY key = 0;
    ASSERT_EQ(registry.RegOpenKeyExA(HKEY_LOCAL_MACHINE, kRun, 0, KEY_READ, &key), ERROR_SUCCESS);
    ASSERT_EQ(registry.RegOpenKeyExA(HKEY_LOCAL_MACHINE, "", 0, KEY_READ, &key), ERROR_SUCCESS);
    // The root lists SYSTEM while loadCount stays 1, so listing it does not read that hive.
    EXPECT_EQ(subkeyNames(registry, key), (std::vector<std::string>{"SOFTWARE", "SYSTEM"}));
    EXPECT_EQ(registry.loadCount(), 1u);

    // Opening a key below SYSTEM, in any letter case, is what loads it.
    ASSERT_EQ(registry.RegOpenKeyExA(HKEY_LOCAL_MACHINE, "system\\SELECT", 0, KEY_READ, &key), ERROR_SUCCESS);
    EXPECT_EQ(registry.loadCount(), 2u);
    std::uint32_t current = 0;
    std::uint32_t size = sizeof current;
    // The value is read straight into a 4-byte integer, with size giving the buffer's length.
    ASSERT_EQ(registry.RegQueryValueExA(key, "Current", nullptr, reinterpret_cast<std::uint8_t*>(&current), &size),
              ERROR_SUCCESS);
    EXPECT_EQ(current, 1u);
    // KEY_WOW64_32KEY leaves SYSTEM paths alone and causes no further load.
    EXPECT_EQ(registry.RegOpenKeyExA(HKEY_LOCAL_MACHINE, "System\\ControlSet001\\Services\\NetSvc\\Parameters", 0,
                                     KEY_READ | KEY_WOW64_32KEY, &key),
              ERROR_SUCCESS);
    EXPECT_EQ(registry.loadCount(), 2u);
}

// With no SYSTEM path or no such file, System keys are not found and the root lists only SOFTWARE;
// a file that is no hive still shows SYSTEM at the root, fails as corrupt and reports one line.
TEST(BinaryHiveMachine, AMissingOrDamagedSystemHiveFailsAsAKeyWould) {
    const struct {
        fs::path system;
        long expected;
        std::vector<std::string> machineKeys;
    } cases[] = {
        {{}, ERROR_FILE_NOT_FOUND, {"SOFTWARE"}},
        {kHives / "no-such.hive", ERROR_FILE_NOT_FOUND, {"SOFTWARE"}},
        {kHives / ".." / "make-fixtures.py", ERROR_REGISTRY_CORRUPT, {"SOFTWARE", "SYSTEM"}},
    };
    for (const auto& c : cases) {
        std::vector<std::string> problems;
        BinaryHiveRegistry registry(kHives / "software.hive", {}, c.system,
                                    [&](const std::string& line) { problems.push_back(line); });
        HKEY key = 0;
        EXPECT_EQ(registry.RegOpenKeyExA(HKEY_LOCAL_MACHINE, "System\\Select", 0, KEY_READ, &key), c.expected)
            << c.system;
        ASSERT_EQ(registry.RegOpenKeyExA(HKEY_LOCAL_MACHINE, "", 0, KEY_READ, &key), ERROR_SUCCESS);
        EXPECT_EQ(subkeyNames(registry, key), c.machineKeys) << c.system;
        EXPECT_EQ(problems.size(), c.expected == ERROR_REGISTRY_CORRUPT ? 1u : 0u) << c.system;
    }
}

// With KEY_WOW64_32KEY, machine software paths read from Wow6432Node, and a path already naming
// Wow6432Node is not redirected again; for the Windows NT key the two views show different values.
// SYSTEM and HKEY_CURRENT_USER paths read the same key under the flag.
TEST(BinaryHiveMachine, The32BitViewOfTheMachinesSoftwareIsWow6432Node) {
    const fs::path config = kInstall / "Windows" / "System32" / "config";
    BinaryHiveRegistry registry(config / "SOFTWARE", kInstall / "Users" / "Alice" / "NTUSER.DAT", config / "SYSTEM");
    const struct {
        HKEY root;
        std::string path;
        std::uint32_t access;
        std::vector<std::string> values;
    } cases[] = {
        {HKEY_LOCAL_MACHINE, kRun, KEY_READ | KEY_WOW64_32KEY, {"OldAgent", "GoneAgent"}},
        {HKEY_LOCAL_MACHINE,
         "software\\Wow6432Node\\Microsoft\\Windows\\CurrentVersion\\Run",
         KEY_READ | KEY_WOW64_32KEY,
         {"OldAgent", "GoneAgent"}},
        {HKEY_LOCAL_MACHINE,
         "Software\\Microsoft\\Windows NT\\CurrentVersion\\Windows",
         KEY_READ | KEY_WOW64_32KEY,
         {"AppInit_DLLs", "LoadAppInit_DLLs"}},
        {HKEY_LOCAL_MACHINE,
         "Software\\Microsoft\\Windows NT\\CurrentVersion\\Windows",
         KEY_READ | KEY_WOW64_64KEY,
         {"AppInit_DLLs", "LoadAppInit_DLLs", "Load"}},
        {HKEY_LOCAL_MACHINE, "System\\Select", KEY_READ | KEY_WOW64_32KEY, {"Current", "Default", "LastKnownGood"}},
        {HKEY_CURRENT_USER, kCurrentVersion + "\\RunOnceEx\\0001", KEY_READ | KEY_WOW64_32KEY, {"AliceStep"}},
    };
    for (const auto& c : cases) {
        HKEY key = 0;
        ASSERT_EQ(registry.RegOpenKeyExA(c.root, c.path, 0, c.access, &key), ERROR_SUCCESS) << c.path;
        std::vector<std::string> names;
        char name[256];
        std::uint32_t length = sizeof name;
        for (std::uint32_t i = 0;
             registry.RegEnumValueA(key, i, name, &length, nullptr, nullptr, nullptr) == ERROR_SUCCESS; ++i) {
            names.emplace_back(name, length);
            // Reset because each successful call overwrites length.
            length = sizeof name;
        }
        EXPECT_EQ(names, c.values) << c.path;
        // Each handle is closed before the next case opens another.
        registry.RegCloseKey(key);
    }
}

}  // namespace
}  // namespace korvalen::platform::hive
