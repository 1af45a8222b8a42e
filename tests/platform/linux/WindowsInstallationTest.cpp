/*
 * Checks how a Windows installation mounted on the Linux host is located and vetted: which profile
 * folders count as users, which user is picked, how letter case in names is tolerated, and how
 * each bad root, user or hive becomes a single-line message. Each test builds its own
 * TempInstallation, a private copy of the fixture tree, so it may rename, delete or replace files
 * without touching the fixture or the other tests. The last test covers the offline audit: the
 * integrity database file name, the notice that chooseRunEnvironment builds, and that a run
 * without a root stays as on a plain host.
 */
#include <gtest/gtest.h>
#include <cstdlib>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <variant>
#include <vector>

#include "platform/linux/OfflineAudit.h"
#include "platform/linux/WindowsInstallation.h"

namespace korvalen::platform::linux_env {
namespace {

namespace fs = std::filesystem;

// Read-only fixture tree; tests change only TempInstallation copies of it.
const fs::path kInstall = fs::path(KORVALEN_WINDOWS_DATA) / "install";

// A copy of the fixture installation that a test may change.
struct TempInstallation {
    // The "win" folder inside a fresh mkdtemp directory; the destructor removes that parent, so
    // the temporary directory goes as well.
    fs::path root;
    TempInstallation() {
        // mkdtemp rewrites the trailing XXXXXX in place, which is why the pattern is a mutable
        // std::string passed through data().
        std::string pattern = (fs::temp_directory_path() / "korvalen-install-XXXXXX").string();
        root = fs::path(::mkdtemp(pattern.data())) / "win";
        // copy_symlinks copies links as links, so a link in the fixture stays a link in the copy
        // rather than becoming a copy of its target.
        fs::copy(kInstall, root, fs::copy_options::recursive | fs::copy_options::copy_symlinks);
    }
    ~TempInstallation() {
        std::error_code ec;
        // The error_code overload keeps a failed cleanup from throwing out of a destructor.
        fs::remove_all(root.parent_path(), ec);
    }
    // Sets the user's NTUSER.DAT modification time to secondsAgo before now; with no user asked,
    // the picker takes the profile whose hive has the smaller age, e.g. 10 beats 100.
    void touch(const std::string& user, int secondsAgo) const {
        fs::last_write_time(root / "Users" / user / "NTUSER.DAT",
                            fs::file_time_type::clock::now() - std::chrono::seconds(secondsAgo));
    }
};

// Yields the error text, or "(found)" on success, so an assertion shows why a lookup failed and a
// substring check against a success matches nothing.
std::string errorOf(const std::variant<WindowsInstallation, std::string>& found) {
    const auto* error = std::get_if<std::string>(&found);
    return error == nullptr ? std::string("(found)") : *error;
}

TEST(WindowsInstallation, ProfilesAreRealFoldersWithAHive) {
    const TempInstallation t;
    // Both fixture profiles have a hive, so both are listed, in this order.
    EXPECT_EQ(userProfiles(WindowsEnvironment::withDriveC(t.root)), (std::vector<std::string>{"Alice", "bob"}));
    // A profile without its hive is not one.
    fs::remove(t.root / "Users" / "bob" / "NTUSER.DAT");
    EXPECT_EQ(userProfiles(WindowsEnvironment::withDriveC(t.root)), (std::vector<std::string>{"Alice"}));
}

// With a name asked, it matches regardless of case and the stored spelling is returned; with none,
// the newest hive wins, e.g. {nullopt, 100, 10} gives "bob" because its hive was written 10 s ago
// against 100 s.
TEST(WindowsInstallation, PicksTheUserAskedForElseTheOnlyElseTheLatest) {
    const TempInstallation t;
    struct Case {
        std::optional<std::string> asked;
        int aliceAge;
        int bobAge;
        std::string expected;
    };
    const Case cases[] = {
        {"ALICE", 10, 100, "Alice"},      {"bob", 100, 10, "bob"}, {std::nullopt, 100, 10, "bob"},
        {std::nullopt, 10, 100, "Alice"}, {"Bob", 100, 10, "bob"},
    };
    // All cases share one copy, so both ages are set again before each lookup.
    for (const Case& c : cases) {
        t.touch("Alice", c.aliceAge);
        t.touch("bob", c.bobAge);
        const auto found = findWindowsInstallation(t.root.string(), c.asked);
        ASSERT_TRUE(std::holds_alternative<WindowsInstallation>(found)) << errorOf(found);
        const auto& installation = std::get<WindowsInstallation>(found);
        EXPECT_EQ(installation.user, c.expected);
        // Expected paths are built on canonical(t.root), so the returned hive paths are canonical.
        EXPECT_EQ(installation.userHive, fs::canonical(t.root) / "Users" / c.expected / "NTUSER.DAT");
        EXPECT_EQ(installation.softwareHive, fs::canonical(t.root) / "Windows" / "System32" / "config" / "SOFTWARE");
        EXPECT_EQ(installation.systemHive, fs::canonical(t.root) / "Windows" / "System32" / "config" / "SYSTEM");
    }
    // Without a SYSTEM hive the installation is still audited, without services.
    fs::remove(t.root / "Windows" / "System32" / "config" / "SYSTEM");
    // The const char* converts to the optional user name.
    const auto withoutSystem = findWindowsInstallation(t.root.string(), "Alice");
    ASSERT_TRUE(std::holds_alternative<WindowsInstallation>(withoutSystem)) << errorOf(withoutSystem);
    EXPECT_TRUE(std::get<WindowsInstallation>(withoutSystem).systemHive.empty());
    // The only profile, however old.
    fs::remove_all(t.root / "Users" / "bob");
    // Age 1000 s would lose to a newer hive, but with one profile left it is taken anyway.
    t.touch("Alice", 1000);
    EXPECT_EQ(std::get<WindowsInstallation>(findWindowsInstallation(t.root.string(), std::nullopt)).user, "Alice");
    // No profile at all: the current user's hive is empty, the audit goes on.
    fs::remove_all(t.root / "Users" / "Alice");
    // With no profile left the installation is still found and only userHive is empty.
    const auto none = findWindowsInstallation(t.root.string(), std::nullopt);
    ASSERT_TRUE(std::holds_alternative<WindowsInstallation>(none)) << errorOf(none);
    EXPECT_TRUE(std::get<WindowsInstallation>(none).userHive.empty());
}

TEST(WindowsInstallation, NamesAreMatchedWithoutRegardToLetterCase) {
    const TempInstallation t;
    // These renames change only letter case; the lookup must still succeed and report bob's hive
    // under its on-disk spelling "ntuser.dat".
    fs::rename(t.root / "Windows", t.root / "WINDOWS");
    fs::rename(t.root / "WINDOWS" / "System32", t.root / "WINDOWS" / "system32");
    fs::rename(t.root / "Users", t.root / "users");
    fs::rename(t.root / "users" / "bob" / "NTUSER.DAT", t.root / "users" / "bob" / "ntuser.dat");
    const auto found = findWindowsInstallation(t.root.string(), "BOB");
    ASSERT_TRUE(std::holds_alternative<WindowsInstallation>(found)) << errorOf(found);
    EXPECT_EQ(std::get<WindowsInstallation>(found).userHive.filename(), "ntuser.dat");
}

TEST(WindowsInstallation, ABadRootOrUserIsOneClearMessage) {
    const TempInstallation t;
    fs::create_directories(t.root.parent_path() / "empty");
    struct Case {
        fs::path root;
        std::optional<std::string> user;
        std::string message;
    };
    const Case cases[] = {
        {t.root / "missing", std::nullopt, "the folder \"" + (t.root / "missing").string() + "\" does not exist"},
        {t.root / "Users" / "Public" / "desktop.ini", std::nullopt, "is not a folder"},
        {t.root.parent_path() / "empty", std::nullopt, "is not the root of a Windows installation"},
        {t.root / "Windows", std::nullopt, "is not the root of a Windows installation"},
        {t.root, "carol", "\"carol\" is not a user profile of the Windows installation in"},
        {t.root, "Default", "(its profiles: Alice, bob)"},
        {t.root, "All Users", "is not a user profile"},
    };
    for (const Case& c : cases) {
        const std::string error = errorOf(findWindowsInstallation(c.root.string(), c.user));
        EXPECT_NE(error.find(c.message), std::string::npos) << error;
        EXPECT_EQ(error.find('\n'), std::string::npos) << error;
    }
}

// Something at a hive's name that is no file is named as what it is, not taken for a missing hive.
TEST(WindowsInstallation, AHiveThatIsNoFileIsNamedAsWhatItIs) {
    // Builds the SOFTWARE hive path under a given root.
    const auto software = [](const fs::path& root) { return root / "Windows" / "System32" / "config" / "SOFTWARE"; };
    // Each entry pairs the expected wording with a maker; the character device entry is a symlink
    // to /dev/null, so the check reports what a link points at.
    const std::vector<std::pair<std::string, std::function<void(const fs::path&)>>> kinds = {
        {"a FIFO", [](const fs::path& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0); }},
        {"a folder", [](const fs::path& p) { fs::create_directory(p); }},
        {"a character device", [](const fs::path& p) { fs::create_symlink("/dev/null", p); }},
    };
    for (const auto& [kind, make] : kinds) {
        // Adds the kind to every failure message in this iteration.
        SCOPED_TRACE(kind);
        {
            // Kept in its own scope so this copy is removed before the second one below is made.
            const TempInstallation t;
            fs::remove(software(t.root));
            make(software(t.root));
            EXPECT_EQ(errorOf(findWindowsInstallation(t.root.string(), std::nullopt)),
                      "\"" + t.root.string() + "\" cannot be audited: its Windows\\System32\\config\\SOFTWARE is " +
                          kind + ", not the registry hive file it should be");
        }
        // A fresh copy for the user hive case; the message quotes the user as asked ("alice"), not
        // as stored.
        const TempInstallation t;
        fs::remove(t.root / "Users" / "Alice" / "NTUSER.DAT");
        make(t.root / "Users" / "Alice" / "NTUSER.DAT");
        EXPECT_EQ(errorOf(findWindowsInstallation(t.root.string(), "alice")),
                  "\"alice\" has no user profile to audit in \"" + t.root.string() + "\": its NTUSER.DAT is " + kind +
                      ", not the registry hive file it should be");
    }
}

// A plain GUID is lowercased into Integrity-<guid>.dat; any other identity falls back to an
// "Integrity-path-" name that differs between roots such as /mnt/a and /mnt/b.
TEST(OfflineAudit, EachInstallationHasItsOwnDatabase) {
    const fs::path a = "/mnt/a";
    EXPECT_EQ(auditIntegrityFileName("4F1C2A3B-5D6E-4F70-8192-A3B4C5D6E7F8", a),
              "Integrity-4f1c2a3b-5d6e-4f70-8192-a3b4c5d6e7f8.dat");
    // An identity that is not a plain GUID never becomes part of a path.
    for (const char* bad : {"../../etc/passwd", "4f1c2a3b-5d6e-4f70-8192-a3b4c5d6e7f8/..", "", "x"}) {
        EXPECT_EQ(auditIntegrityFileName(bad, a), auditIntegrityFileName(std::nullopt, a)) << bad;
    }
    EXPECT_NE(auditIntegrityFileName(std::nullopt, a), auditIntegrityFileName(std::nullopt, "/mnt/b"));
    EXPECT_EQ(auditIntegrityFileName(std::nullopt, a).rfind("Integrity-path-", 0), 0u);

    // bob's hive is the newer one (10 s), so the notice below must name bob's NTUSER.DAT.
    const TempInstallation t;
    t.touch("Alice", 100);
    t.touch("bob", 10);
    const fs::path dataFolder = "/home/ann/.local/share/korvalen";
    auto chosen = chooseRunEnvironment(t.root.string(), std::nullopt, dataFolder);
    ASSERT_TRUE(std::holds_alternative<RunEnvironment>(chosen));
    const auto& run = std::get<RunEnvironment>(chosen);
    // The fixture installation yields this GUID, so its database name matches the one derived
    // above.
    EXPECT_EQ(run.integrityFileName, "Integrity-4f1c2a3b-5d6e-4f70-8192-a3b4c5d6e7f8.dat");
    EXPECT_EQ(run.environment.toHost("c:\\windows\\SYSTEM\\user.DLL"),
              fs::canonical(t.root) / "Windows" / "System" / "User.dll");
    // The notice must name the root, the chosen user hive, the SOFTWARE hive, the System folder
    // note and where records are kept under the data folder.
    for (const std::string& said :
         {fs::canonical(t.root).string(), std::string("Users\\bob\\NTUSER.DAT"),
          std::string("Windows\\System32\\config\\SOFTWARE"),
          std::string("Windows\\System folder, not Windows\\System32"),
          "its records are kept in /home/ann/.local/share/korvalen/" + run.integrityFileName}) {
        EXPECT_NE(run.notice.find(said), std::string::npos) << said << "\n" << run.notice;
    }
    EXPECT_EQ(run.notice.rfind("korvalen: auditing ", 0), 0u) << run.notice;
    // A data folder was given, so the notice says nothing about records beside the program.
    EXPECT_EQ(run.notice.find("beside the program"), std::string::npos) << run.notice;
    // An unknown user makes the whole choice an error string that starts with the program prefix.
    EXPECT_EQ(
        std::get<std::string>(chooseRunEnvironment(t.root.string(), "eve", dataFolder)).rfind("korvalen: \"eve\"", 0),
        0u);
    // Without a root, nothing changes.
    auto plain = chooseRunEnvironment(std::nullopt, std::nullopt, dataFolder);
    ASSERT_TRUE(std::holds_alternative<RunEnvironment>(plain));
    EXPECT_EQ(std::get<RunEnvironment>(plain).integrityFileName, "Integrity.dat");
    EXPECT_TRUE(std::get<RunEnvironment>(plain).notice.empty());
}

}  // namespace
}  // namespace korvalen::platform::linux_env
