// The checker over a real Linux folder: the file layer, the first build, the loader, the lookup and
// the batched writer together, with the names that a host folder can hold.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "FakeIntegrityView.h"
#include "IntegrityFixtures.h"
#include "fakes/FakeGateView.h"
#include "fakes/TestProgram.h"
#include "integrity/IntegrityBuild.h"
#include "integrity/IntegrityDatabase.h"
#include "integrity/IntegrityScan.h"
#include "platform/ProfileWriterBatching.h"
#include "platform/ProfileWriterOverFiles.h"
#include "platform/linux/LinuxFileSystem.h"

namespace korvalen {
namespace {

namespace fs = std::filesystem;
using platform::linux_env::LinuxFileSystem;
using platform::linux_env::WindowsEnvironment;
using testing::recordOf;

// A prefix whose C: holds Windows\System and the application folder Korvalen.
struct Prefix {
    fs::path root;
    Prefix() {
        std::string pattern = (fs::temp_directory_path() / "korvalen-integrity-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
        root = pattern;
        fs::create_directories(root / "dosdevices");
        fs::create_directories(root / "drive_c" / "Windows" / "System");
        fs::create_directories(root / "drive_c" / "Korvalen");
        fs::create_directory_symlink("../drive_c", root / "dosdevices" / "c:");
    }
    ~Prefix() { fs::remove_all(root); }
    fs::path system() const { return root / "drive_c" / "Windows" / "System"; }
    void write(const std::string& hostName, const std::string& content) const {
        std::ofstream(system() / hostName, std::ios::binary) << content;
    }
    std::string database() const {
        std::ifstream in(root / "drive_c" / "Korvalen" / "Integrity.dat", std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
};

struct IntegrityOnLinux : ::testing::Test {
    Prefix prefix;
    WindowsEnvironment env{prefix.root};
    LinuxFileSystem files{env};
    platform::ProfileWriterOverFiles plain{files};
    platform::BatchingProfileWriter profile{plain, files};
    fakes::TestProgram fakes;  // the services other than files and records
    Program program{Services{fakes.runtime, fakes.events, files, profile, fakes.dialogs, fakes.registry, fakes.desktop,
                             fakes.media}};
    FakeIntegrityView view;

    IntegrityOnLinux() { program.state.IntegrityFile = "C:\\Korvalen\\Integrity.dat"; }

    void build() {
        fakes::FakeGateView gate;
        OpenIntegrityFile(program, gate);
        ASSERT_TRUE(LoadIntegrityFile(program, program.state.IntegrityFile));
    }
    // The scan's result lines without the count, sorted.
    std::vector<std::string> scan(std::string_view ext) {
        program.state.StopRequested = false;
        RunIntegrityCheck(program, view, ext, "...");
        EXPECT_TRUE(LoadIntegrityFile(program, program.state.IntegrityFile));
        std::vector<std::string> results(view.list.begin() + 1, view.list.end());
        std::sort(results.begin(), results.end());
        return results;
    }
};

TEST_F(IntegrityOnLinux, EveryHostileNameIsRecordedOnceAndChecked) {
    // Host name -> the name the checker lists.
    const std::vector<std::pair<std::string, std::string>> readable = {
        {"[x.dll", "[x.dll"},
        {"eq=ual.dll", "eq=ual.dll"},
        {" lead.dll", " lead.dll"},
        {";semi.dll", ";semi.dll"},
        {"x.dll=y.dll", "x.dll=y.dll"},
        {"x.dll", "x.dll"},
        {"Twin.dll", "Twin.dll"},
        {"twin.dll", "twin.dll"},
        {"caf\xc3\xa9.dll", "caf\xe9.dll"},
        {"NULL*E.dll", "NULL*E.dll"},
        // Names the code page cannot hold, and host names with a backslash or a line break, are
        // listed with "?" and read by their own names.
        {"\xe6\x97\xa5.dll", "?.dll"},
        {"back\\slash.dll", "back?slash.dll"},
        {"line\nbreak.dll", "line?break.dll"},
        {"comma,name.dll", "comma,name.dll"},
    };
    for (const auto& [host, name] : readable) prefix.write(host, "content of " + host);
    prefix.write("z.ocx", "an OCX after all of them");
    build();

    std::vector<std::string> saved;
    std::vector<std::string> passed;
    for (const auto& [host, name] : readable) {
        saved.push_back(name + " -> Saved");
        passed.push_back(name + " -> Passed");
    }
    auto sorted = [](std::vector<std::string> a, const std::vector<std::string>& b) {
        a.insert(a.end(), b.begin(), b.end());
        std::sort(a.begin(), a.end());
        return a;
    };

    EXPECT_EQ(scan(".DLL"), sorted(saved, {}));
    const std::string baseline = prefix.database();
    EXPECT_EQ(scan(".DLL"), sorted(passed, {}));
    EXPECT_EQ(prefix.database(), baseline) << "a second scan writes nothing";
    for (const auto& [host, name] : readable) {
        EXPECT_EQ(GetIntegrityValue(program, name, "DLL"), recordOf("content of " + host)) << name;
    }

    // Names that differ only in letter case are two files here, each with its own record; a
    // file listed by a likeness of its name is the one read.
    prefix.write("twin.dll", "changed");
    prefix.write("\xe6\x97\xa5.dll", "changed");
    fs::remove(prefix.system() / "Twin.dll");
    auto expected = passed;
    std::replace(expected.begin(), expected.end(), std::string("twin.dll -> Passed"),
                 std::string("twin.dll -> Failed"));
    std::replace(expected.begin(), expected.end(), std::string("?.dll -> Passed"), std::string("?.dll -> Failed"));
    expected.erase(std::find(expected.begin(), expected.end(), "Twin.dll -> Passed"));
    expected = sorted(expected, {"Twin.dll -> Missing"});
    EXPECT_EQ(scan(".DLL"), expected);

    // The OCX section, after every one of those records, is read as it was written.
    EXPECT_EQ(scan(".OCX"), std::vector<std::string>{"z.ocx -> Saved"});
    prefix.write("z.ocx", "changed");
    EXPECT_EQ(scan(".OCX"), std::vector<std::string>{"z.ocx -> Failed"});
}

// A file shown by a likeness of its name beside the file that bears that name (or beside another
// likeness) is never checked in its namesake's place, nor its namesake in its place.
TEST_F(IntegrityOnLinux, ALikenessBesideItsNamesakeNeverReadsTheNamesake) {
    // Likeness, namesake (empty: another likeness of the same name), the name both are listed by.
    struct Pair {
        std::string likeness, namesake, listed;
    };
    const std::vector<Pair> pairs = {
        {"\xcf\x89mega.dll", "?mega.dll", "?mega.dll"},
        {"nl\nname.dll", "nl?name.dll", "nl?name.dll"},
        {"\xff.dll", "?.dll", "?.dll"},
        {"back\\slash.dll", "back?slash.dll", "back?slash.dll"},
        {"\xe6\x97\xa5x.dll", "\xe6\x9c\x88x.dll", "?x.dll"},
    };
    for (const auto& p : pairs) {
        prefix.write(p.likeness, "likeness " + p.likeness);
        prefix.write(p.namesake, "namesake " + p.namesake);
    }
    build();
    for (const auto& p : pairs) {
        const std::string line = p.listed + "=NULL*E\r\n";
        const std::string db = prefix.database();
        std::size_t count = 0;
        for (std::size_t at = db.find(line); at != std::string::npos; at = db.find(line, at + 1)) ++count;
        EXPECT_EQ(count, 1u) << "one record for " << p.listed;
    }

    // The likeness-only pair is two unreadable likenesses; every other namesake is read as itself.
    const auto lines = [&](const char* namesakeResult) {
        std::vector<std::string> out;
        for (const auto& p : pairs) {
            out.push_back(p.listed + " -> Unreadable");
            out.push_back(p.listed + (p.listed == "?x.dll" ? " -> Unreadable" : namesakeResult));
        }
        std::sort(out.begin(), out.end());
        return out;
    };
    EXPECT_EQ(scan(".DLL"), lines(" -> Saved"));
    for (const auto& p : pairs) {
        if (p.listed != "?x.dll") {
            EXPECT_EQ(GetIntegrityValue(program, p.listed, "DLL"), recordOf("namesake " + p.namesake)) << p.listed;
        }
    }
    for (const auto& p : pairs) prefix.write(p.likeness, "tampered");
    EXPECT_EQ(scan(".DLL"), lines(" -> Passed"));
    for (const auto& p : pairs) prefix.write(p.namesake, "tampered");
    EXPECT_EQ(scan(".DLL"), lines(" -> Failed"));
}

TEST_F(IntegrityOnLinux, ANameThatAppearsBesideItsCaseTwinGetsARecordOfItsOwn) {
    prefix.write("Lib.dll", "original");
    build();
    EXPECT_EQ(scan(".DLL"), std::vector<std::string>{"Lib.dll -> Saved"});
    prefix.write("LIB.DLL", "planted later");
    EXPECT_EQ(scan(".DLL"), (std::vector<std::string>{"LIB.DLL -> Saved", "Lib.dll -> Passed"}));
    EXPECT_EQ(scan(".DLL"), (std::vector<std::string>{"LIB.DLL -> Passed", "Lib.dll -> Passed"}));
}

}  // namespace
}  // namespace korvalen
