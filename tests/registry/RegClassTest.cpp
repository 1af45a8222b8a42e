/*
 * Tests RegClass, which holds at most one open registry key at a time and answers listings of
 * value and subkey names, value text and the last open error. Most tests drive it over
 * FakeRegistry, which records every call in `calls`, lists what it holds in insertion order,
 * counts open handles and can be made to deny, fail or throw through `grantableAccess`,
 * `closeResult` and `onCall`. The fixture seeds the same contents for each test: two string values
 * under the local machine Run key, an empty RunOnce key and one current-user Run value. Listings
 * come back as NameListResult with a kind of NotOpen, Failed or List. The last two tests run
 * RegClass over the text and binary hive readers, loaded from files.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "fakes/FakeRegistry.h"
#include "platform/linux/registry/BinaryHiveRegistry.h"
#include "platform/linux/registry/HiveRegistry.h"
#include "registry/RegClass.h"

namespace korvalen {
namespace {

using namespace platform;
using fakes::FakeRegistry;

// The two key paths the fixture seeds; tests append suffixes such as "Services" straight onto
// kRun, with no backslash, to name keys that do not exist.
const std::string kRun = "Software\\Microsoft\\Windows\\CurrentVersion\\Run";
const std::string kOnce = "Software\\Microsoft\\Windows\\CurrentVersion\\RunOnce";

// Unwraps a listing for comparison as a plain vector; EXPECT_TRUE is non-fatal, so a result that
// is not a list marks the test failed and the test carries on with whatever names() holds.
std::vector<std::string> names(const NameListResult& r) {
    EXPECT_TRUE(r.isList());
    return r.names();
}

class RegClassOverFake : public ::testing::Test {
protected:
    // Insertion order here is the order the fake enumerates, which is why later listings expect
    // "Agent" before "Tray".
    void SetUp() override {
        fake.setString(HKEY_LOCAL_MACHINE, kRun, "Agent", "agent.exe");
        fake.setString(HKEY_LOCAL_MACHINE, kRun, "Tray", "tray.exe");
        fake.addKey(HKEY_LOCAL_MACHINE, kOnce);
        fake.setString(HKEY_CURRENT_USER, kRun, "Mine", "mine.exe");
    }
    FakeRegistry fake;
};

// The rows of the state table, each observed through what the object does next.
TEST_F(RegClassOverFake, FreshObjectIsClosedAndNeverCallsTheRegistry) {
    // Every accessor answers from stored state before any open: NotOpen listings, empty value
    // text, root 0 and an empty path, with no registry call recorded.
    RegClass reg(fake);
    EXPECT_EQ(reg.GetAllValues().kind(), NameListResult::Kind::NotOpen);
    EXPECT_EQ(reg.GetAllSubDirectories().kind(), NameListResult::Kind::NotOpen);
    EXPECT_EQ(reg.GetValue("Agent"), "");
    EXPECT_EQ(reg.RegistryRootKey(), 0u);
    EXPECT_EQ(reg.SubDirectory(), "");
    EXPECT_TRUE(fake.calls.empty());
}

TEST_F(RegClassOverFake, OpenAsksForReadAccessOnly) {
    RegClass reg(fake);  // the fake grants KEY_READ only, like an ordinary account
    ASSERT_TRUE(reg.OpenRegistry(HKEY_LOCAL_MACHINE, kRun));
    // Exactly one call for the open, so RegClass neither probes with wider access first nor
    // retries.
    ASSERT_EQ(fake.calls.size(), 1u);
    EXPECT_EQ(fake.calls[0].access, KEY_READ);
    EXPECT_EQ(names(reg.GetAllValues()), (std::vector<std::string>{"Agent", "Tray"}));
    // "tray" finds "Tray", so value lookup through this path ignores case.
    EXPECT_EQ(reg.GetValue("tray"), "tray.exe");
    EXPECT_EQ(reg.RegistryRootKey(), HKEY_LOCAL_MACHINE);
    EXPECT_EQ(reg.SubDirectory(), kRun);
    EXPECT_TRUE(reg.CloseRegistry());
    // After a successful close the listings report NotOpen again and the fake holds no handle.
    EXPECT_EQ(reg.GetAllValues().kind(), NameListResult::Kind::NotOpen);
    EXPECT_EQ(fake.openHandles(), 0u);
}

TEST_F(RegClassOverFake, RootKeyZeroFailsWithoutCallingTheRegistry) {
    RegClass reg(fake);
    ASSERT_TRUE(reg.OpenRegistry(HKEY_LOCAL_MACHINE, kRun));
    const auto callsBefore = fake.calls.size();
    // A root of 0 is refused before any registry call; the earlier root and path stay reported,
    // and listings say NotOpen although the first handle is still held.
    EXPECT_FALSE(reg.OpenRegistry(0, kOnce));
    EXPECT_EQ(fake.calls.size(), callsBefore);
    EXPECT_EQ(reg.RegistryRootKey(), HKEY_LOCAL_MACHINE);  // unchanged
    EXPECT_EQ(reg.SubDirectory(), kRun);
    EXPECT_EQ(reg.GetAllValues().kind(), NameListResult::Kind::NotOpen);
    EXPECT_EQ(fake.openHandles(), 1u);  // still held
}

// That held handle is released by the destructor, or by the next successful open, which closes it
// first so the count stays at 1.
TEST_F(RegClassOverFake, HandleLeftByRootKeyZeroIsReleasedAtDestructionOrNextOpen) {
    {
        RegClass reg(fake);
        ASSERT_TRUE(reg.OpenRegistry(HKEY_LOCAL_MACHINE, kRun));
        EXPECT_FALSE(reg.OpenRegistry(0, ""));
    }
    EXPECT_EQ(fake.openHandles(), 0u);

    RegClass reg(fake);
    ASSERT_TRUE(reg.OpenRegistry(HKEY_LOCAL_MACHINE, kRun));
    EXPECT_FALSE(reg.OpenRegistry(0, ""));
    ASSERT_TRUE(reg.OpenRegistry(HKEY_CURRENT_USER, kRun));
    EXPECT_EQ(fake.openHandles(), 1u);
    EXPECT_EQ(names(reg.GetAllValues()), std::vector<std::string>{"Mine"});
}

TEST_F(RegClassOverFake, FailedOpenLeavesClosedWithTheNewArguments) {
    RegClass reg(fake);
    // kRun + "Services" becomes "...RunServices", which the fake lacks; the new root and path are
    // stored even though the open fails.
    EXPECT_FALSE(reg.OpenRegistry(HKEY_LOCAL_MACHINE, kRun + "Services"));
    EXPECT_EQ(reg.RegistryRootKey(), HKEY_LOCAL_MACHINE);
    EXPECT_EQ(reg.SubDirectory(), kRun + "Services");
    EXPECT_EQ(reg.GetAllValues().kind(), NameListResult::Kind::NotOpen);
    EXPECT_EQ(reg.GetValue("Agent"), "");
}

TEST_F(RegClassOverFake, LastErrorKeepsWhatTheOpenGot) {
    RegClass reg(fake);
    EXPECT_EQ(reg.LastError(), ERROR_SUCCESS);
    // onCall runs on each fake call: it throws for the path "Boom" and sets grantableAccess to 0
    // for kOnce, so that key is found but denied, while every other path gets KEY_READ.
    fake.onCall = [this](const FakeRegistry::Call& c) {
        if (c.argument == "Boom") throw std::runtime_error("open");
        fake.grantableAccess = c.argument == kOnce ? 0 : KEY_READ;
    };
    const struct {
        HKEY root;
        std::string path;
        bool opens;
        long error;
    } cases[] = {
        {HKEY_LOCAL_MACHINE, kRun, true, ERROR_SUCCESS},
        {HKEY_LOCAL_MACHINE, kRun + "Services", false, ERROR_FILE_NOT_FOUND},
        {HKEY_LOCAL_MACHINE, kOnce, false, ERROR_ACCESS_DENIED},
        {HKEY_CURRENT_USER, kRun, true, ERROR_SUCCESS},
        {0, kRun, false, ERROR_INVALID_HANDLE},
        {HKEY_LOCAL_MACHINE, "Boom", false, ERROR_GEN_FAILURE},
        {0xDEAD, kRun, false, ERROR_INVALID_HANDLE},
    };
    // The rows run in order on one object, so each also checks that LastError is replaced by the
    // latest open, success after failure included; a root of 0 or an unknown nonzero root gives
    // ERROR_INVALID_HANDLE, and a thrown exception becomes ERROR_GEN_FAILURE.
    for (const auto& c : cases) {
        EXPECT_EQ(reg.OpenRegistry(c.root, c.path), c.opens) << c.path;
        EXPECT_EQ(reg.LastError(), c.error) << c.path;
    }
}

TEST_F(RegClassOverFake, SecondOpenClosesTheFirstKeyFirst) {
    RegClass reg(fake);
    ASSERT_TRUE(reg.OpenRegistry(HKEY_LOCAL_MACHINE, kRun));
    ASSERT_EQ(fake.issued.size(), 1u);
    const HKEY first = fake.issued[0];
    // Clearing the record makes the indices below count only the calls of the second open.
    fake.calls.clear();
    ASSERT_TRUE(reg.OpenRegistry(HKEY_CURRENT_USER, kRun));
    // Two calls in this order, the close of the first issued handle and then the new open, so at
    // most one handle is ever held.
    ASSERT_EQ(fake.calls.size(), 2u);
    EXPECT_EQ(fake.calls[0].function, "RegCloseKey");
    EXPECT_EQ(fake.calls[0].key, first);
    EXPECT_EQ(fake.calls[1].function, "RegOpenKeyExA");
    EXPECT_EQ(fake.openHandles(), 1u);

    // Open, then a failing open: closed, reporting the second call's arguments.
    EXPECT_FALSE(reg.OpenRegistry(HKEY_LOCAL_MACHINE, "Nowhere"));
    EXPECT_EQ(reg.RegistryRootKey(), HKEY_LOCAL_MACHINE);
    EXPECT_EQ(reg.SubDirectory(), "Nowhere");
    EXPECT_EQ(reg.GetAllValues().kind(), NameListResult::Kind::NotOpen);
    // A failing open after a successful one still releases the earlier handle, leaving none.
    EXPECT_EQ(fake.openHandles(), 0u);
}

TEST_F(RegClassOverFake, FailedCloseStaysOpenAndDestructionReleases) {
    {
        RegClass reg(fake);
        ASSERT_TRUE(reg.OpenRegistry(HKEY_LOCAL_MACHINE, kRun));
        // With the fake's close failing, CloseRegistry returns false and the object keeps its key,
        // still listing both values.
        fake.closeResult = ERROR_INVALID_HANDLE;
        EXPECT_FALSE(reg.CloseRegistry());
        EXPECT_EQ(names(reg.GetAllValues()).size(), 2u);  // still open
        // Close is made to succeed again before the scope ends so the destructor's close can
        // release the handle, which the last recorded call confirms.
        fake.closeResult = ERROR_SUCCESS;
    }
    EXPECT_EQ(fake.openHandles(), 0u);
    EXPECT_EQ(fake.calls.back().function, "RegCloseKey");

    RegClass never(fake);
    // Closing an object that was never opened returns false.
    EXPECT_FALSE(never.CloseRegistry());
}

TEST_F(RegClassOverFake, ListsEmptyKeyAsEmptyList) {
    RegClass reg(fake);
    // RunOnce was added with no values or subkeys; both listings give an empty List, distinct from
    // NotOpen and Failed.
    ASSERT_TRUE(reg.OpenRegistry(HKEY_LOCAL_MACHINE, kOnce));
    const auto values = reg.GetAllValues();
    EXPECT_EQ(values.kind(), NameListResult::Kind::List);
    EXPECT_TRUE(values.names().empty());
    EXPECT_EQ(reg.GetAllSubDirectories().kind(), NameListResult::Kind::List);
}

// Names of 16383 and 20000 characters and data of 300 bytes sit between short ones; all five come
// back whole and in order, and the longest name's value can still be read, so no value is dropped
// or cut for its length.
TEST_F(RegClassOverFake, LongDataAndLongNamesHideNothing) {
    const std::string longData(299, 'x');
    const std::string longestName(16383, 'n');
    const std::string overlongName(20000, 'o');
    fake.setString(HKEY_LOCAL_MACHINE, kOnce, "First", "1");
    fake.setString(HKEY_LOCAL_MACHINE, kOnce, "Second", longData);  // 300 bytes
    fake.setString(HKEY_LOCAL_MACHINE, kOnce, longestName, "2");
    fake.setString(HKEY_LOCAL_MACHINE, kOnce, overlongName, "3");
    fake.setString(HKEY_LOCAL_MACHINE, kOnce, "Last", "4");
    RegClass reg(fake);
    ASSERT_TRUE(reg.OpenRegistry(HKEY_LOCAL_MACHINE, kOnce));
    EXPECT_EQ(names(reg.GetAllValues()),
              (std::vector<std::string>{"First", "Second", longestName, overlongName, "Last"}));
    EXPECT_EQ(reg.GetValue("Second"), longData);
    EXPECT_EQ(reg.GetValue(overlongName), "3");
}

TEST_F(RegClassOverFake, ListsBeyondASixteenBitIndex) {
    // 40000 values and 33000 subkeys both pass index 32767; the name found at 32768 and the last
    // subkey name show the enumeration index does not wrap.
    for (int k = 0; k < 40000; ++k) fake.setDword(HKEY_CURRENT_USER, "Big", "v" + std::to_string(k), 1);
    for (int k = 0; k < 33000; ++k) fake.addKey(HKEY_CURRENT_USER, "Big\\k" + std::to_string(k));
    RegClass reg(fake);
    ASSERT_TRUE(reg.OpenRegistry(HKEY_CURRENT_USER, "Big"));
    const auto values = names(reg.GetAllValues());
    ASSERT_EQ(values.size(), 40000u);
    EXPECT_EQ(values[32768], "v32768");
    const auto keys = names(reg.GetAllSubDirectories());
    ASSERT_EQ(keys.size(), 33000u);
    EXPECT_EQ(keys.back(), "k32999");
}

TEST_F(RegClassOverFake, SubkeyNamesInOrderWithLongOnesWhole) {
    const std::string longKey(600, 'k');
    fake.addKey(HKEY_LOCAL_MACHINE, "Parent\\b");
    fake.addKey(HKEY_LOCAL_MACHINE, "Parent\\" + longKey);
    fake.addKey(HKEY_LOCAL_MACHINE, "Parent\\A");
    RegClass reg(fake);
    ASSERT_TRUE(reg.OpenRegistry(HKEY_LOCAL_MACHINE, "Parent"));
    // The fake's insertion order comes back unsorted ("b" before "A"), and the 600-character name
    // arrives whole.
    EXPECT_EQ(names(reg.GetAllSubDirectories()), (std::vector<std::string>{"b", longKey, "A"}));
}

TEST_F(RegClassOverFake, ValueTextPerType) {
    const std::string key = "Types";
    fake.setString(HKEY_LOCAL_MACHINE, key, "Sz", "C:\\app.exe /x");
    // The empty name is the key's default value, read like any other.
    fake.setString(HKEY_LOCAL_MACHINE, key, "", "default");
    fake.setString(HKEY_LOCAL_MACHINE, key, "EmptySz", "");
    fake.setValue(HKEY_LOCAL_MACHINE, key, "NoNul", REG_SZ, {'a', 'b'});
    fake.setValue(HKEY_LOCAL_MACHINE, key, "EarlyNul", REG_SZ, {'a', 0, 'b', 0});
    fake.setString(HKEY_LOCAL_MACHINE, key, "Expand", "%TEMP%", REG_EXPAND_SZ);
    fake.setDword(HKEY_LOCAL_MACHINE, key, "Dword", 7);
    fake.setValue(HKEY_LOCAL_MACHINE, key, "Bin", REG_BINARY, {10, 255});
    fake.setValue(HKEY_LOCAL_MACHINE, key, "EmptyBin", REG_BINARY, {});
    fake.setValue(HKEY_LOCAL_MACHINE, key, "Qword", 11, std::vector<std::uint8_t>(8, 0));
    fake.setValue(HKEY_LOCAL_MACHINE, key, "BigBin", REG_BINARY, std::vector<std::uint8_t>(1000, 0xAB));
    RegClass reg(fake);
    ASSERT_TRUE(reg.OpenRegistry(HKEY_LOCAL_MACHINE, key));
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"Sz", "C:\\app.exe /x"},  {"", "default"},
        {"EmptySz", ""},           {"NoNul", "ab"},
        {"EarlyNul", "a"},         {"Expand", "value_type=2"},
        {"Dword", "value_type=4"}, {"Bin", "0A FF "},
        {"EmptyBin", ""},          {"Qword", "value_type=11"},
        {"Missing", ""},
    };
    // REG_SZ text stops at the first NUL ({'a',0,'b',0} gives "a") and needs none ({'a','b'} gives
    // "ab"); REG_EXPAND_SZ, REG_DWORD and type 11 give "value_type=" and the type number;
    // REG_BINARY gives two upper-case hex digits and a space per byte ({10,255} gives "0A FF ");
    // an empty binary or a missing name gives "".
    for (const auto& [name, text] : expected) EXPECT_EQ(reg.GetValue(name), text) << name;
    const std::string big = reg.GetValue("BigBin");
    // 1000 bytes at three characters each make 3000, below the cap.
    ASSERT_EQ(big.size(), 3000u);
    EXPECT_EQ(big.substr(0, 6), "AB AB ");
}

TEST_F(RegClassOverFake, ValueTextIsCutAfter32767Characters) {
    constexpr std::size_t kMax = RegClass::kMaxValueTextChars;
    ASSERT_EQ(kMax, 32767u);
    const std::string key = "Huge";
    // 30u << 20 is 31457280 characters; the 'C' at the front makes a text taken from anywhere but
    // the start fail the prefix check.
    std::string longText(30u << 20, 'x');
    longText[0] = 'C';
    fake.setString(HKEY_LOCAL_MACHINE, key, "Sz30MB", longText);
    fake.setString(HKEY_LOCAL_MACHINE, key, "SzAtLimit", std::string(kMax, 'y'));
    fake.setString(HKEY_LOCAL_MACHINE, key, "SzOverLimit", std::string(kMax + 1, 'z'));
    std::vector<std::uint8_t> bin(20000);
    for (std::size_t k = 0; k < bin.size(); ++k) bin[k] = static_cast<std::uint8_t>(k);
    fake.setValue(HKEY_LOCAL_MACHINE, key, "Bin", REG_BINARY, bin);
    fake.setValue(HKEY_LOCAL_MACHINE, key, "BinAtLimit", REG_BINARY, std::vector<std::uint8_t>(10922, 0x5A));
    RegClass reg(fake);
    ASSERT_TRUE(reg.OpenRegistry(HKEY_LOCAL_MACHINE, key));

    const std::string sz = reg.GetValue("Sz30MB");
    ASSERT_EQ(sz.size(), kMax);
    EXPECT_EQ(sz, longText.substr(0, kMax));
    EXPECT_EQ(reg.GetValue("SzAtLimit"), std::string(kMax, 'y'));
    // At the cap a text is kept whole; one character over loses exactly the last one.
    EXPECT_EQ(reg.GetValue("SzOverLimit"), std::string(kMax, 'z'));

    // Byte k holds k mod 256, so 20000 bytes would need 60000 characters; 32767 = 3 × 10922 + 1.
    const std::string hex = reg.GetValue("Bin");
    ASSERT_EQ(hex.size(), kMax);
    EXPECT_EQ(hex.substr(0, 9), "00 01 02 ");
    // 10,922 whole bytes, then the first digit of the next one (byte 10922 is 0xAA).
    EXPECT_EQ(hex.substr(kMax - 4), "A9 A");
    // 10922 bytes make 3 × 10922 = 32766 characters, one below the cap, so the text ends on a
    // whole "5A ".
    const std::string atLimit = reg.GetValue("BinAtLimit");
    EXPECT_EQ(atLimit.size(), 32766u);
    EXPECT_EQ(atLimit.substr(atLimit.size() - 3), "5A ");
}

TEST_F(RegClassOverFake, UnexpectedErrorsBecomeResults) {
    RegClass reg(fake);
    // Only the open of "Boom" throws, so the open returns false and the object is left NotOpen.
    fake.onCall = [](const FakeRegistry::Call& c) {
        if (c.function == "RegOpenKeyExA" && c.argument == "Boom") throw std::runtime_error("open");
    };
    EXPECT_FALSE(reg.OpenRegistry(HKEY_LOCAL_MACHINE, "Boom"));
    EXPECT_EQ(reg.GetAllValues().kind(), NameListResult::Kind::NotOpen);

    ASSERT_TRUE(reg.OpenRegistry(HKEY_LOCAL_MACHINE, kRun));
    fake.onCall = [](const FakeRegistry::Call& c) {
        // A bad_alloc from RegEnumValueA with argument "1", or any exception from RegEnumKeyA or
        // RegQueryValueExA, turns into a Failed listing or empty value text instead of escaping.
        if (c.function == "RegEnumValueA" && c.argument == "1") throw std::bad_alloc();
        if (c.function == "RegEnumKeyA" || c.function == "RegQueryValueExA") throw std::runtime_error("x");
    };
    EXPECT_EQ(reg.GetAllValues().kind(), NameListResult::Kind::Failed);
    EXPECT_EQ(reg.GetAllSubDirectories().kind(), NameListResult::Kind::Failed);
    EXPECT_EQ(reg.GetValue("Agent"), "");
    fake.onCall = nullptr;
    EXPECT_EQ(names(reg.GetAllValues()).size(), 2u);  // state unchanged
}

// Each listed value's own text, read at its position: the names with "?" lead to no value, or to
// another one, by name.
std::vector<std::string> valueTexts(RegClass& reg) {
    std::vector<std::string> lines;
    const auto listed = names(reg.GetAllValues());
    // Each name is passed with its position, so the hive test can see whose data a position yields
    // when names display alike.
    for (std::uint32_t i = 0; i < listed.size(); ++i)
        lines.push_back(listed[i] + " (" + reg.GetValueAt(i, listed[i]) + ")");
    return lines;
}

TEST_F(RegClassOverFake, ValueAtAPositionThatChangedIsReadByName) {
    RegClass reg(fake);
    ASSERT_TRUE(reg.OpenRegistry(HKEY_LOCAL_MACHINE, kRun));
    ASSERT_EQ(names(reg.GetAllValues()), (std::vector<std::string>{"Agent", "Tray"}));
    EXPECT_EQ(reg.GetValueAt(1, "Tray"), "tray.exe");
    fake.removeValue(HKEY_LOCAL_MACHINE, kRun, "Agent");
    // Once "Agent" is removed, position 0 holds "Tray"; asking for "Agent" there returns "" rather
    // than Tray's data, and asking for "Tray" at any position still finds it.
    EXPECT_EQ(reg.GetValueAt(0, "Agent"), "");
    EXPECT_EQ(reg.GetValueAt(1, "Tray"), "tray.exe");
    EXPECT_EQ(reg.GetValueAt(0, "Tray"), "tray.exe");
}

TEST(RegClassOverHives, AValueNamedOutsideTheCodePageShowsItsOwnData) {
    // A Wine text hive: two names that the code page shows alike, and one that is really so named.
    const auto folder = std::filesystem::temp_directory_path() / ("korvalen-regclass-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    std::ofstream(folder / "user.reg", std::ios::binary)
        << "WINE REGISTRY Version 2\r\n\r\n[Software\\\\Microsoft\\\\Windows\\\\CurrentVersion\\\\Run] 1700000100\r\n"
           "\"KvOut \xce\xa9\xe4\xb8\xad\"=\"C:\\\\out.exe\"\r\n"
           "\"KvOut ??\"=\"C:\\\\namesake.exe\"\r\n"
           "\"KvOut \xe6\x97\xa5\xe6\x9c\xac\"=\"C:\\\\other.exe\"\r\n";
    {
        // The inner scope closes the reader and RegClass before the folder is removed.
        platform::hive::HiveRegistry text(folder);
        RegClass reg(text);
        ASSERT_TRUE(reg.OpenRegistry(HKEY_CURRENT_USER, kRun));
        // Each listed name must show its own data, which reading by the displayed name alone could
        // not tell apart.
        EXPECT_EQ(valueTexts(reg), (std::vector<std::string>{"KvOut ?? (C:\\out.exe)", "KvOut ?? (C:\\namesake.exe)",
                                                             "KvOut ?? (C:\\other.exe)"}));
    }
    std::filesystem::remove_all(folder);

    // A binary hive, whose "Caf\xe9 \xce\xa9" the code page shows as "Caf\xe9 ?".
    const auto hives = std::filesystem::path(KORVALEN_WINDOWS_DATA) / "hives";
    // Two binary hives, one for each root, read from the test data folder set at build time.
    platform::hive::BinaryHiveRegistry binary(hives / "software.hive", hives / "alice.hive");
    RegClass reg(binary);
    ASSERT_TRUE(reg.OpenRegistry(HKEY_LOCAL_MACHINE, kRun));
    const auto lines = valueTexts(reg);
    // Searched for rather than indexed, since the hive holds other Run values too.
    EXPECT_NE(std::find(lines.begin(), lines.end(), "Caf\xe9 ? (na\xefve ?)"), lines.end());
}

TEST(RegClassOverHives, ReadsTheFixturePrefix) {
    platform::hive::HiveRegistry hives(std::filesystem::path(KORVALEN_REGISTRY_DATA) / "full");
    {
        RegClass reg(hives);
        ASSERT_TRUE(reg.OpenRegistry(HKEY_LOCAL_MACHINE, kRun));
        const auto values = names(reg.GetAllValues());
        // The "full" fixture holds 14 Run values; the first is the default value, with an empty
        // name.
        ASSERT_EQ(values.size(), 14u);
        EXPECT_EQ(values[0], "");
        EXPECT_EQ(values[7], "After Long");  // after the value with 300 bytes of data
        EXPECT_EQ(reg.GetValue(""), "C:\\Windows\\autorun.exe");
        EXPECT_EQ(reg.GetValue("Blob"), "0A FF ");
        EXPECT_EQ(reg.GetValue("Caf\xe9"), "C:\\Caf\xe9\\menu \x80.exe");
        EXPECT_EQ(reg.GetValue("PathExpand"), "value_type=2");
        EXPECT_EQ(reg.GetValue("Flags"), "value_type=4");
        EXPECT_EQ(reg.GetValue("Long").size(), 299u);
        EXPECT_EQ(reg.GetValue("EmptyBin"), "");

        // Reopening on the same object moves to another key with no explicit close.
        ASSERT_TRUE(reg.OpenRegistry(HKEY_LOCAL_MACHINE, kRun + "OnceEx"));
        EXPECT_EQ(names(reg.GetAllSubDirectories()), std::vector<std::string>{"0001"});
        EXPECT_FALSE(reg.OpenRegistry(HKEY_LOCAL_MACHINE, kRun + "Nowhere"));
        // A successful open after a failed one works again on the same object.
        EXPECT_TRUE(reg.OpenRegistry(HKEY_CURRENT_USER, kOnce));
        EXPECT_EQ(reg.GetValue("cleanup"), "cmd /c del \"%TEMP%\\x.tmp\"");
    }
    // After the scope the reader counts no open handle, so the destructor released the last key.
    EXPECT_EQ(hives.openHandleCount(), 0u);
}

}  // namespace
}  // namespace korvalen
