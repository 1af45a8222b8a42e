/*
 * Checks the notice given when drive C: is not mapped. A prefix that maps C: gets no notice. Every
 * failing prefix gets a message that starts with a fixed heading, says why that prefix fails, and
 * lists the ways out.
 */
#include "platform/linux/PrefixNotice.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "TempPrefix.h"

namespace korvalen::platform::linux_env {
namespace {

namespace fs = std::filesystem;

TEST(PrefixNotice, AnUnmappedDriveCIsExplainedOnceWithTheWayOut) {
    const testing::TempPrefix t;
    EXPECT_FALSE(unmappedDriveCNotice(WindowsEnvironment(t.prefix()), true)) << "C: is mapped";

    // This prefix has dosdevices but no c: link, which gives the "has no dosdevices/c:" case.
    const fs::path empty = t.root() / "empty-prefix";
    fs::create_directories(empty / "dosdevices");
    struct Case {
        fs::path prefix;
        bool fromVariable;
        std::vector<std::string> said;
    };
    // fromVariable chooses whether the prefix is reported as coming from $WINEPREFIX or as the
    // default.
    const std::vector<Case> cases = {
        {t.root() / "nowhere", true, {(t.root() / "nowhere").string() + " ($WINEPREFIX) does not exist"}},
        {t.root() / ".wine", false, {(t.root() / ".wine").string() + " (the default", "does not exist"}},
        {empty, true, {empty.string() + " ($WINEPREFIX) has no dosdevices/c:"}},
        {fs::path(), false, {"no Windows environment was found"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.prefix.string());
        const auto notice = unmappedDriveCNotice(WindowsEnvironment(c.prefix), c.fromVariable);
        ASSERT_TRUE(notice);
        // rfind from position 0 can only match at the start, so this checks that the notice begins
        // with the heading.
        EXPECT_EQ(notice->rfind("korvalen: C: is not mapped: ", 0), 0u) << *notice;
        for (const auto& text : c.said) EXPECT_NE(notice->find(text), std::string::npos) << text << "\n" << *notice;
        for (const char* way : {"WINEPREFIX", "--windows-root DIR", "registry watcher shows only its headers"}) {
            EXPECT_NE(notice->find(way), std::string::npos) << way;
        }
    }
}

}  // namespace
}  // namespace korvalen::platform::linux_env
