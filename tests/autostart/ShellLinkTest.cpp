/*
 * Exercises ReadShellLink on fixture .lnk files, and on copies that are truncated or patched at
 * computed offsets. Small little-endian readers and writers find where the ID list, LinkInfo and
 * string data of a fixture begin and overwrite single fields. Each test checks either the parsed
 * target, arguments and working directory, or that the read fails with a reason naming the section
 * where it stopped.
 */
#include "autostart/ShellLink.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace korvalen::autostart {
namespace {

// A fixture that cannot be opened fails an expectation and yields an empty string rather than
// ending the test.
std::string readFixture(const std::string& name) {
    std::ifstream in(std::string(KORVALEN_AUTOSTART_DATA) + "/links/" + name, std::ios::binary);
    EXPECT_TRUE(in) << name;
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Little-endian, low byte first. Each byte goes through unsigned char first; otherwise a byte such
// as 0xFF would sign-extend and set every higher bit. There is no bounds check: at + 4 must not
// exceed the size.
std::uint32_t u32(const std::string& b, std::size_t at) {
    std::uint32_t v = 0;
    for (std::size_t k = 0; k < 4; ++k)
        v |= static_cast<std::uint32_t>(static_cast<unsigned char>(b[at + k])) << (8 * k);
    return v;
}
std::uint16_t u16(const std::string& b, std::size_t at) {
    return static_cast<std::uint16_t>(static_cast<unsigned char>(b[at]) | (static_cast<unsigned char>(b[at + 1]) << 8));
}
// Writes in place, low byte first, so the string must already hold at + 4 bytes.
void putU32(std::string& b, std::size_t at, std::uint32_t v) {
    for (std::size_t k = 0; k < 4; ++k) b[at + k] = static_cast<char>((v >> (8 * k)) & 0xFF);
}
void putU16(std::string& b, std::size_t at, std::uint16_t v) {
    b[at] = static_cast<char>(v & 0xFF);
    b[at + 1] = static_cast<char>(v >> 8);
}

// Where the sections of a link with an ID list and a LinkInfo begin.
struct Sections {
    // The fixed header is 0x4C bytes, and the ID list's two-byte size follows it directly.
    std::size_t idList = 0x4C;
    std::size_t linkInfo = 0;
    std::size_t stringData = 0;
};
// Only valid for links that have both an ID list and a LinkInfo. The ID list size excludes its own
// two bytes, hence the + 2, while the LinkInfo size includes its own field. For instance, an ID
// list size of 0x14 would put the LinkInfo at 0x4C + 2 + 0x14 = 0x62.
Sections sectionsOf(const std::string& link) {
    Sections s;
    s.linkInfo = s.idList + 2 + u16(link, s.idList);
    s.stringData = s.linkInfo + u32(link, s.linkInfo);
    return s;
}

struct GoodLink {
    const char* file;
    const char* target;
    const char* arguments;
    const char* workingDirectory;
};

TEST(ShellLink, ReadsTargetArgumentsAndWorkingDirectoryOfEachKind) {
    const GoodLink cases[] = {
        // ANSI strings, target from the LinkInfo's local base path
        {"Notes.lnk", "C:\\Windows\\System32\\notepad.exe", "/p C:\\Users\\Public\\todo.txt", "C:\\Windows\\System32"},
        // Unicode strings: what Windows-1252 holds kept, the rest "?"
        {"Tray Helper.lnk", "C:\\Program Files\\Tray Helper\\trayhelper.exe", "--minimized --greeting \"? caf\xE9\"",
         "C:\\Program Files\\Tray Helper"},
        // no LinkInfo or ID list: the environment block's target, variables kept
        {"Sync Agent.lnk", "%ProgramFiles%\\Sync Agent\\agent.exe", "/background", ""},
        {"Old Updater.lnk", "C:\\Program Files\\Old Updater\\updater.exe", "-silent", "C:\\Program Files\\Old Updater"},
        // only the ID list: built from the drive and the items' long names, not their 8.3 names
        {"Calculator.lnk", "C:\\Windows\\System32\\calc.exe", "", ""},
    };
    for (const auto& c : cases) {
        std::string reason;
        // The reason is printed when no link comes back.
        const auto link = ReadShellLink(readFixture(c.file), &reason);
        ASSERT_TRUE(link.has_value()) << c.file << ": " << reason;
        EXPECT_EQ(link->target, c.target) << c.file;
        EXPECT_EQ(link->arguments, c.arguments) << c.file;
        EXPECT_EQ(link->workingDirectory, c.workingDirectory) << c.file;
    }
}

TEST(ShellLink, IgnoredLinkInfoLeavesTheRelativePath) {
    std::string link = readFixture("Notes.lnk");
    // The flags follow the 4-byte header size and 16-byte class id, at offset 20. The LinkInfo
    // bytes stay in place; only the flag tells the reader to skip them.
    putU32(link, 20, u32(link, 20) | 0x100);  // ForceNoLinkInfo
    const auto read = ReadShellLink(link, nullptr);
    ASSERT_TRUE(read.has_value());
    // The relative path comes back as stored, not joined to any folder.
    EXPECT_EQ(read->target, "..\\..\\..\\..\\..\\..\\Windows\\System32\\notepad.exe");
}

TEST(ShellLink, EveryCutShortCopyIsRefused) {
    for (const char* file : {"Notes.lnk", "Tray Helper.lnk", "Sync Agent.lnk", "Calculator.lnk"}) {
        const std::string whole = readFixture(file);
        // Every shorter length, from zero up to one byte short, must be refused with a non-empty
        // reason.
        for (std::size_t size = 0; size < whole.size(); ++size) {
            std::string reason;
            // A copy of its own so the sanitizer sees any read past the end.
            const std::vector<char> cut(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(size));
            EXPECT_FALSE(ReadShellLink(std::string_view(cut.data(), cut.size()), &reason)) << file << " at " << size;
            EXPECT_FALSE(reason.empty()) << file << " at " << size;
        }
    }
}

TEST(ShellLink, CutAtEachSectionSaysWhere) {
    const std::string notes = readFixture("Notes.lnk");
    const Sections s = sectionsOf(notes);
    // Each string is a two-byte count followed by its characters. Notes is ANSI, one byte per
    // character, so each next string starts at count + 2 bytes further on, in the order name,
    // relative path, working directory, arguments, icon location.
    const std::size_t relative = s.stringData + 2 + u16(notes, s.stringData);
    const std::size_t workingDir = relative + 2 + u16(notes, relative);
    const std::size_t args = workingDir + 2 + u16(notes, workingDir);
    const std::size_t icon = args + 2 + u16(notes, args);
    const std::size_t extra = icon + 2 + u16(notes, icon);
    const struct {
        std::size_t size;
        const char* reason;
    } cases[] = {
        {10, "not a shell link"},
        {40, "cut short in its header"},
        {s.idList, "cut short in its ID list"},
        {s.idList + 30, "cut short in its ID list"},
        {s.linkInfo, "cut short in its LinkInfo"},
        {s.linkInfo + 8, "cut short in its LinkInfo"},
        {s.stringData, "cut short in its name"},
        {relative + 1, "cut short in its relative path"},
        {workingDir + 3, "cut short in its working directory"},
        {args, "cut short in its arguments"},
        {icon + 5, "cut short in its icon location"},
        {extra, "cut short in its extra data"},
        {extra + 3, "cut short in its extra data"},
    };
    for (const auto& c : cases) {
        std::string reason;
        EXPECT_FALSE(ReadShellLink(notes.substr(0, c.size), &reason)) << c.size;
        EXPECT_EQ(reason, c.reason) << c.size;
    }
}

TEST(ShellLink, DamageInsideASectionIsRefused) {
    const std::string notes = readFixture("Notes.lnk");
    const std::string tray = readFixture("Tray Helper.lnk");
    const std::string agent = readFixture("Sync Agent.lnk");
    const Sections n = sectionsOf(notes);
    const Sections t = sectionsOf(tray);
    // Sync Agent has neither ID list nor LinkInfo, so its only string follows the header: 0x4C + 2
    // + 22 = 0x64.
    const std::size_t agentExtra = 0x4C + 2 + (2 * 11);  // the arguments "/background", then the block
    const struct {
        const char* what;
        std::string bytes;
        std::size_t at;
        std::uint32_t value;
        // The width picks the writer: 1 byte, or a 2- or 4-byte little-endian value.
        int width;
        const char* reason;
    } cases[] = {
        {"wrong class id", notes, 4 + 15, 0x47, 1, "not a shell link"},
        {"wrong header size", notes, 0, 0x4D, 4, "not a shell link"},
        {"ID list size past the end", notes, n.idList, 0xFFFF, 2, "cut short in its ID list"},
        {"ID list item past its list", notes, n.idList + 2, 0x7000, 2, "damaged in its ID list"},
        {"LinkInfo size past the end", notes, n.linkInfo, 0x7FFFFFFF, 4, "cut short in its LinkInfo"},
        {"LinkInfo smaller than its header", notes, n.linkInfo, 0x10, 4, "damaged in its LinkInfo"},
        {"LinkInfo header past the LinkInfo", notes, n.linkInfo + 4, 0x400, 4, "damaged in its LinkInfo"},
        {"base path offset past the LinkInfo", notes, n.linkInfo + 16, 0x400, 4, "damaged in its LinkInfo"},
        {"volume id size past the LinkInfo", notes, n.linkInfo + 0x1C, 0x400, 4, "damaged in its LinkInfo"},
        // a Unicode path with one byte left for it: no whole terminating unit
        {"odd-length Unicode path", tray, t.linkInfo + 28, u32(tray, t.linkInfo) - 1, 4, "damaged in its LinkInfo"},
        {"string length past the end", notes, n.stringData, 0xFFFF, 2, "cut short in its name"},
        {"extra block size past the end", agent, agentExtra, 0x10000, 4, "cut short in its extra data"},
        {"extra block smaller than its header", agent, agentExtra, 6, 4, "damaged in its extra data"},
        {"environment block of the wrong size", agent, agentExtra, 0x300, 4,
         "damaged in its environment variable block"},
    };
    for (const auto& c : cases) {
        // Each case patches its own copy, so the fixtures stay unchanged between rows.
        std::string bytes = c.bytes;
        if (c.width == 1) bytes[c.at] = static_cast<char>(c.value);
        if (c.width == 2) putU16(bytes, c.at, static_cast<std::uint16_t>(c.value));
        if (c.width == 4) putU32(bytes, c.at, c.value);
        std::string reason;
        EXPECT_FALSE(ReadShellLink(bytes, &reason)) << c.what;
        EXPECT_EQ(reason, c.reason) << c.what;
    }
}

// This fixture is checked only for being refused and for its reason.
TEST(ShellLink, DamagedFixtureIsRefusedWithItsReason) {
    std::string reason;
    EXPECT_FALSE(ReadShellLink(readFixture("Damaged.lnk"), &reason));
    EXPECT_EQ(reason, "cut short in its LinkInfo");
}

}  // namespace
}  // namespace korvalen::autostart
