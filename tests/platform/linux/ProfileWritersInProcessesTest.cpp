// Two processes writing records into one profile file at the same time, as two instances of the
// program on one folder do: no record of either may be lost.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <set>
#include <string>

#include "TempPrefix.h"
#include "platform/ProfileText.h"
#include "platform/ProfileWriterBatching.h"
#include "platform/ProfileWriterOverFiles.h"
#include "platform/linux/LinuxFileSystem.h"

namespace korvalen::platform::linux_env {
namespace {

using korvalen::testing::TempPrefix;

constexpr int kHeld = 60;    // records each process holds and commits in small batches
constexpr int kAtOnce = 30;  // records each process writes one at a time
constexpr int kBatch = 3;

const std::string kFile = "C:\\Data\\Integrity.dat";

std::string key(char who, int i) { return std::string(1, who) + std::to_string(i) + (who == 'A' ? ".DLL" : ".SYS"); }

// Writes this process's records, held and at once in turn; true when every write succeeded.
bool writeRecords(FileSystem& files, char who) {
    ProfileWriterOverFiles atOnce(files);
    BatchingProfileWriter held(atOnce, files);
    const std::string section = who == 'A' ? "DLL" : "SYS";
    bool ok = true;
    held.begin(kFile);
    for (int i = 0; i < kHeld; ++i) {
        ok = held.WritePrivateProfileStringA(section, key(who, i), "ABCDEFGH*E", kFile) != 0 && ok;
        if (i % kBatch == kBatch - 1) ok = held.commit() && ok;
    }
    ok = held.end() == 0 && ok;
    for (int i = kHeld; i < kHeld + kAtOnce; ++i) {
        ok = atOnce.WritePrivateProfileStringA(section, key(who, i), "ABCDEFGH*E", kFile) != 0 && ok;
    }
    return ok;
}

TEST(ProfileWritersInProcesses, TwoProcessesWritingOneFileLoseNoRecord) {
    TempPrefix t;
    WindowsEnvironment env{t.prefix()};
    LinuxFileSystem files{env};
    files.replaceFile(kFile, "[DLL]\r\nNULL*E\r\n[SYS]\r\nNULL*E\r\n");

    int start[2];
    ASSERT_EQ(::pipe(start), 0);
    pid_t writers[2] = {};
    for (int w = 0; w < 2; ++w) {
        writers[w] = ::fork();
        ASSERT_GE(writers[w], 0);
        if (writers[w] == 0) {
            // Both start together, so that their writes overlap.
            ::close(start[1]);
            char go = 0;
            while (::read(start[0], &go, 1) < 0 && errno == EINTR) {
            }
            LinuxFileSystem own{env};
            ::_exit(writeRecords(own, w == 0 ? 'A' : 'B') ? 0 : 1);
        }
    }
    ::close(start[0]);
    ::close(start[1]);  // end of file for both readers: go
    for (const pid_t writer : writers) {
        int status = 0;
        ASSERT_EQ(::waitpid(writer, &status, 0), writer);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "every write of the process succeeded";
    }

    const std::string written = profile::readWholeFile(files, kFile);
    std::set<std::string> lines;
    for (const auto& line : profile::splitLines(written)) {
        lines.insert(std::string(line.content));
    }
    int lost = 0;
    for (const char who : {'A', 'B'}) {
        for (int i = 0; i < kHeld + kAtOnce; ++i) {
            if (!lines.contains(key(who, i) + "=ABCDEFGH*E")) ++lost;
        }
    }
    EXPECT_EQ(lost, 0) << "records lost of " << 2 * (kHeld + kAtOnce);
    EXPECT_EQ(lines.size(), 2u * (kHeld + kAtOnce) + 3) << "each record once, the two headers and \"NULL*E\"";
}

}  // namespace
}  // namespace korvalen::platform::linux_env
