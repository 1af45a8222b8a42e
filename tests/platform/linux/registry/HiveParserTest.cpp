/*
 * Checks parseHive on the text hive format that begins with kHeader: every value form and escape,
 * what each bad line reports, how key lines build and merge the tree, case-insensitive matching in
 * both small and indexed lookups, and limits on depth, size and diagnostics. Tests read results
 * only through Hive's query methods, with keyAt and valueAt walking down from Hive::kRoot one name
 * at a time. Each bad line is expected to be recorded in diagnostics() and skipped while parsing
 * goes on. The last test covers the UTF-16 to single-byte conversions toAnsi, fromAnsi and the
 * ansiString functions.
 */
#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <vector>

#include "platform/Registry.h"
#include "platform/linux/registry/HiveParser.h"

namespace korvalen::platform::hive {
namespace {

// Every test file starts with this exact line; the BadInput cases show that any other first line
// leaves the hive with only its root.
const std::string kHeader = "WINE REGISTRY Version 2\n";

// Lays out little-endian UTF-16 code units plus a two-byte terminator by default, as the parser
// stores string data. For example, u"ok" gives 6 bytes: 'o',0,'k',0,0,0.
std::vector<std::uint8_t> utf16(std::u16string_view s, bool withNul = true) {
    std::vector<std::uint8_t> out;
    for (char16_t c : s) {
        out.push_back(static_cast<std::uint8_t>(c & 0xFF));
        out.push_back(static_cast<std::uint8_t>(c >> 8));
    }
    if (withNul) out.insert(out.end(), {0, 0});
    return out;
}

// Widens byte by byte, so only ASCII input gives the intended names.
std::u16string ascii(std::string_view s) { return std::u16string(s.begin(), s.end()); }

// The key at a backslash-separated path of ASCII names, if the hive has it.
std::optional<std::uint32_t> keyAt(const Hive& hive, std::string_view path) {
    // An empty path gives the root. Each component is matched with findSubkey, and the rest of the
    // path starts after the backslash.
    std::uint32_t key = Hive::kRoot;
    while (!path.empty()) {
        const auto sep = path.find('\\');
        const auto found = hive.findSubkey(key, ascii(path.substr(0, sep)));
        if (!found) return std::nullopt;
        key = *found;
        path = sep == std::string_view::npos ? std::string_view() : path.substr(sep + 1);
    }
    return key;
}

// Returns nullopt if the key or the value is missing; otherwise it returns the value decoded at
// the position findValue reports.
std::optional<Value> valueAt(const Hive& hive, std::string_view path, std::u16string_view name) {
    const auto key = keyAt(hive, path);
    if (!key) return std::nullopt;
    const auto position = hive.findValue(*key, name);
    if (!position) return std::nullopt;
    return hive.value(*key, *position);
}

template <typename Case>
std::string caseName(const ::testing::TestParamInfo<Case>& param) {
    std::string n = param.param.what;
    // Test names may only hold letters, digits and underscores, so every other character becomes
    // '_'. For example, "continued hex, CR LF" becomes "continued_hex__CR_LF".
    for (auto& ch : n) ch = std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
    return n;
}

struct GoodCase {
    const char* what;
    std::string body;  // after the header
    std::u16string name;
    std::uint32_t type;
    std::vector<std::uint8_t> data;
};

class GoodValues : public ::testing::TestWithParam<GoodCase> {};

// Every case's body is parsed under the key line "[K] 1700000000", which carries a number after
// the bracket, and must be read without any diagnostic.
TEST_P(GoodValues, ReadsTypeAndData) {
    const auto& c = GetParam();
    const Hive hive = parseHive(kHeader + "\n[K] 1700000000\n" + c.body);
    EXPECT_TRUE(hive.headerValid());
    // The streamed message is evaluated only when the check fails, so front() runs only on a
    // non-empty list.
    EXPECT_TRUE(hive.diagnostics().empty()) << "first problem on line " << hive.diagnostics().front().line;
    const auto v = valueAt(hive, "K", c.name);
    ASSERT_TRUE(v);
    EXPECT_EQ(v->type, c.type);
    EXPECT_EQ(v->data, c.data);
}

// The octal case reads at most three digits: \1014 is 'A' then '4', and \8 stands for itself. The
// hex case reads at most four digits: \x414243 is U+4142 then "43", and \x with no digit gives
// 'x'. In "multi" the written \0 characters are followed by utf16's own terminator, and hex(b)
// sets type 11.
INSTANTIATE_TEST_SUITE_P(
    Forms, GoodValues,
    ::testing::Values(
        GoodCase{"plain", "\"a\"=\"b c\"\n", u"a", REG_SZ, utf16(u"b c")},
        GoodCase{"str", "\"a\"=str:\"b\"\n", u"a", REG_SZ, utf16(u"b")},
        GoodCase{"expand", "\"a\"=str(2):\"%TEMP%\\\\x\"\n", u"a", REG_EXPAND_SZ, utf16(u"%TEMP%\\x")},
        GoodCase{"multi", "\"a\"=str(7):\"one\\0two\\0\"\n", u"a", REG_MULTI_SZ,
                 utf16(std::u16string_view(u"one\0two\0", 8))},
        GoodCase{"empty string", "\"a\"=\"\"\n", u"a", REG_SZ, utf16(u"")},
        GoodCase{"dword", "\"a\"=dword:0000002a\n", u"a", REG_DWORD, {0x2a, 0, 0, 0}},
        GoodCase{"short dword", "\"a\"=dword:1\n", u"a", REG_DWORD, {1, 0, 0, 0}},
        GoodCase{"binary", "\"a\"=hex:0a,FF\n", u"a", REG_BINARY, {0x0a, 0xff}},
        GoodCase{"single-digit bytes", "\"a\"=hex:a,b\n", u"a", REG_BINARY, {0x0a, 0x0b}},
        GoodCase{"empty binary", "\"a\"=hex:\n", u"a", REG_BINARY, {}},
        GoodCase{"other type in hex", "\"a\"=hex(b):01,02\n", u"a", REG_QWORD, {1, 2}},
        GoodCase{"continued hex", "\"a\"=hex:01,02,\\\n  03,\\\n  04\n", u"a", REG_BINARY, {1, 2, 3, 4}},
        GoodCase{"continued hex, CR LF", "\"a\"=hex:01,\\\r\n  02\r\n", u"a", REG_BINARY, {1, 2}},
        GoodCase{"default value", "@=\"d\"\n", u"", REG_SZ, utf16(u"d")},
        GoodCase{"simple escapes", "\"a\"=\"\\\\\\\"\\a\\b\\e\\f\\n\\r\\t\\v\"\n", u"a", REG_SZ,
                 utf16(u"\\\"\a\b\x1b\f\n\r\t\v")},
        GoodCase{"hex escapes", "\"a\"=\"\\x41\\x20ac\\x414243\\xg\"\n", u"a", REG_SZ, utf16(u"A\u20ac\u414243xg")},
        GoodCase{"octal escapes", "\"a\"=\"\\101\\1014\\0\\8\"\n", u"a", REG_SZ,
                 utf16(std::u16string_view(u"AA4\0"
                                           u"8",
                                           5))},
        GoodCase{"other escapes stand for themselves", "\"a\"=\"\\q\\[\\]\"\n", u"a", REG_SZ, utf16(u"q[]")},
        GoodCase{"UTF-8 text", "\"caf\xc3\xa9\"=\"\xe2\x82\xac \xf0\x9f\x98\x80\"\n", u"caf\u00e9", REG_SZ,
                 utf16(u"\u20ac \U0001F600")},
        GoodCase{"malformed UTF-8", "\"a\"=\"\xff\xc3\"\n", u"a", REG_SZ, utf16(u"\uFFFD\uFFFD")},
        GoodCase{"escaped quote in name", "\"a\\\"b\"=\"x\"\n", u"a\"b", REG_SZ, utf16(u"x")},
        GoodCase{"name in other letter case", "\"MixedCase\"=\"x\"\n", u"mIXEDcASE", REG_SZ, utf16(u"x")},
        GoodCase{"indented, blanks around =", "   \"a\" = \"x\"\n", u"a", REG_SZ, utf16(u"x")},
        GoodCase{"comments and blank lines between", "; note\n\n\"a\"=\"x\"\n", u"a", REG_SZ, utf16(u"x")},
        GoodCase{"later duplicate wins", "\"a\"=\"1\"\n\"A\"=dword:2\n", u"a", REG_DWORD, {2, 0, 0, 0}},
        GoodCase{"NUL byte inside a string", std::string("\"a\"=\"x\0y\"\n", 10), u"a", REG_SZ,
                 utf16(std::u16string_view(u"x\0y", 3))}),
    caseName<GoodCase>);

struct BadCase {
    const char* what;
    std::string text;  // whole file
    Problem problem;   // the first problem noted
    bool headerValid;
};

class BadInput : public ::testing::TestWithParam<BadCase> {};

// Each bad line is noted, loses only its own value, and the value after it is still read.
TEST_P(BadInput, IsNotedAndSkipped) {
    const auto& c = GetParam();
    const Hive hive = parseHive(c.text);
    ASSERT_FALSE(hive.diagnostics().empty());
    EXPECT_EQ(hive.diagnostics().front().problem, c.problem);
    EXPECT_EQ(hive.headerValid(), c.headerValid);
    // Without a valid header nothing after it is read, so only the root key exists.
    if (!c.headerValid) {
        EXPECT_EQ(hive.keyCount(), 1u);  // the root only
        return;
    }
    EXPECT_FALSE(valueAt(hive, "K", u"bad"));
    // The good value sits after the bad line in most cases and before it in the truncated and
    // end-of-file cases; either way it must survive.
    if (c.text.find("\"good\"") != std::string::npos) {
        const auto good = valueAt(hive, "K", u"good");
        ASSERT_TRUE(good);
        EXPECT_EQ(good->data, utf16(u"ok"));
    }
}

// A valid header and key line. Cases append one bad line and kGood to it, so the bad line is the
// only problem.
const std::string kKey = kHeader + "[K]\n";
const std::string kGood = "\"good\"=\"ok\"\n";

std::string garbage() {
    std::string g;
    // Fills 4096 bytes from a fixed formula, so every run gets the same bytes. Since 131 is odd,
    // each run of 256 bytes holds every byte value once, and the first byte is 7, not the header's
    // first letter.
    for (int k = 0; k < 4096; ++k) g += static_cast<char>((k * 131 + 7) & 0xFF);
    return g;
}

// The header must match exactly: extra text after the version fails. A dword takes at most eight
// hex digits. In the source, each pair of backslashes inside a key line is one separator in the
// file, so eight of them give two separators with an empty name between.
INSTANTIATE_TEST_SUITE_P(
    Cases, BadInput,
    ::testing::Values(
        BadCase{"empty file", "", Problem::BadHeader, false},
        BadCase{"older version", "WINE REGISTRY Version 1\n[K]\n\"a\"=\"b\"\n", Problem::BadHeader, false},
        BadCase{"other format", "REGEDIT4\n\n[HKEY_LOCAL_MACHINE\\K]\n", Problem::BadHeader, false},
        BadCase{"header with trailing text", "WINE REGISTRY Version 2 x\n[K]\n", Problem::BadHeader, false},
        BadCase{"binary garbage", garbage(), Problem::BadHeader, false},
        BadCase{"truncated mid-value", kKey + kGood + "\"bad\"=\"C:\\\\Progr", Problem::BadString, true},
        BadCase{"unterminated string", kKey + "\"bad\"=\"abc\n" + kGood, Problem::BadString, true},
        BadCase{"backslash ends the line", kKey + "\"bad\"=\"abc\\\n" + kGood, Problem::BadString, true},
        BadCase{"text after the string", kKey + "\"bad\"=\"abc\" x\n" + kGood, Problem::BadString, true},
        BadCase{"str without quotes", kKey + "\"bad\"=str(2):abc\n" + kGood, Problem::BadString, true},
        BadCase{"unterminated name", kKey + "\"bad=\"x\n" + kGood, Problem::BadValueName, true},
        BadCase{"no equals sign", kKey + "\"bad\" \"x\"\n" + kGood, Problem::BadValueName, true},
        BadCase{"empty dword", kKey + "\"bad\"=dword:\n" + kGood, Problem::BadNumber, true},
        BadCase{"nine-digit dword", kKey + "\"bad\"=dword:123456789\n" + kGood, Problem::BadNumber, true},
        BadCase{"dword with junk", kKey + "\"bad\"=dword:12 x\n" + kGood, Problem::BadNumber, true},
        BadCase{"bad type number", kKey + "\"bad\"=hex(zz):00\n" + kGood, Problem::BadNumber, true},
        BadCase{"unclosed type number", kKey + "\"bad\"=hex(1:00\n" + kGood, Problem::BadNumber, true},
        BadCase{"odd hex digits", kKey + "\"bad\"=hex:abc\n" + kGood, Problem::BadHexList, true},
        BadCase{"not hex", kKey + "\"bad\"=hex:zz\n" + kGood, Problem::BadHexList, true},
        BadCase{"wrong separator", kKey + "\"bad\"=hex:0a;0b\n" + kGood, Problem::BadHexList, true},
        BadCase{"bad byte on a continuation line", kKey + "\"bad\"=hex:00,\\\n  0g,\\\n  11\n" + kGood,
                Problem::BadHexList, true},
        BadCase{"continuation at end of file", kKey + kGood + "\"bad\"=hex:00,\\\n", Problem::ContinuationAtEnd, true},
        BadCase{"continuation at end of file, CR LF", kKey + kGood + "\"bad\"=hex:00,\\\r\n",
                Problem::ContinuationAtEnd, true},
        BadCase{"unknown data", kKey + "\"bad\"=qword:1\n" + kGood, Problem::UnknownDataType, true},
        BadCase{"value before any key", kHeader + "\"bad\"=\"x\"\n[K]\n" + kGood, Problem::ValueOutsideKey, true},
        BadCase{"unterminated key line", kKey + kGood + "[K\\\\Sub\n\"bad\"=\"x\"\n", Problem::BadKeyLine, true},
        BadCase{"empty path component", kKey + kGood + "[K\\\\\\\\Sub]\n\"bad\"=\"x\"\n", Problem::BadKeyLine, true},
        BadCase{"line of no known kind", kKey + "bad line\n" + kGood, Problem::UnrecognisedLine, true}),
    caseName<BadCase>);

// Builds keys from lines whose parents are created implicitly, then checks metadata lines: #arch
// sets the hive's arch, #class sets a class name, the number after a key bracket sets modified,
// and #link marks a link.
TEST(HiveParser, KeysFollowFileOrderWithImplicitParents) {
    const Hive hive = parseHive(kHeader +
                                "#arch=win64\n"
                                "\n[Software\\\\B\\\\Deep] 1700000000\n#time=1d\n\"v\"=\"1\"\n"
                                "\n[software\\\\a] 1700000001\n#class=\"Cls\"\n"
                                "\n[Key \\[x\\] \\\\ y]\n#link\n");
    EXPECT_TRUE(hive.diagnostics().empty());
    EXPECT_EQ(hive.arch(), "win64");
    // "software" in the later line reuses the Software key made earlier, so one key matches both
    // spellings.
    const auto software = keyAt(hive, "SOFTWARE");
    ASSERT_TRUE(software);
    const auto subs = hive.subkeys(*software);
    ASSERT_EQ(subs.size(), 2u);
    EXPECT_EQ(hive.keyName(subs[0]), u"B");  // named first, as the parent of Deep
    EXPECT_EQ(hive.keyName(subs[1]), u"a");
    EXPECT_EQ(hive.className(subs[1]), u"Cls");
    EXPECT_EQ(hive.modified(subs[1]), 1700000001);
    // "[", "]" escaped inside a name, "\\" separating components.
    const auto bracket = hive.findSubkey(Hive::kRoot, u"Key [x] ");
    // The spaces around the separator belong to the names: the two names are "Key [x] " and " y".
    ASSERT_TRUE(bracket);
    const auto y = hive.findSubkey(*bracket, u" y");
    ASSERT_TRUE(y);
    EXPECT_TRUE(hive.isLink(*y));
}

TEST(HiveParser, KeyNamedTwiceMergesItsValues) {
    // K and k name one key. Its values from both places merge in file order, so b is at position
    // 1, and the root has only K and Other.
    const Hive hive = parseHive(kHeader + "[K]\n\"a\"=\"1\"\n[Other]\n[k]\n\"b\"=\"2\"\n");
    const auto k = keyAt(hive, "K");
    ASSERT_TRUE(k);
    ASSERT_EQ(hive.valueCount(*k), 2u);
    EXPECT_EQ(hive.value(*k, 1).name, u"b");
    EXPECT_EQ(hive.subkeys(Hive::kRoot).size(), 2u);
}

// Consecutive key lines share their leading keys whatever the letter case, also across a line
// that was rejected between them.
TEST(HiveParser, ConsecutiveKeyLinesShareLeadingKeys) {
    // The third key line has an empty name between separators, so it is rejected and "lost" lands
    // on no key. "b" in the last line finds the existing B.
    const Hive hive = parseHive(kHeader +
                                "[Software\\\\Vendor\\\\A]\n\"x\"=\"1\"\n"
                                "[SOFTWARE\\\\vendor\\\\B]\n\"y\"=\"2\"\n"
                                "[Software\\\\\\\\C]\n\"lost\"=\"0\"\n"
                                "[Software\\\\Vendor\\\\b\\\\Deep]\n\"z\"=\"3\"\n");
    // The rejected line adds no key, and the differently spelled lines reuse Software and Vendor.
    EXPECT_EQ(hive.keyCount(), 6u);  // the root, Software, Vendor, A, B, Deep
    const auto software = keyAt(hive, "Software");
    const auto vendor = keyAt(hive, "Software\\Vendor");
    const auto b = keyAt(hive, "Software\\Vendor\\B");
    ASSERT_TRUE(software && vendor && b);
    EXPECT_EQ(hive.subkeys(*software).size(), 1u);
    EXPECT_EQ(hive.keyName(*vendor), u"Vendor");
    EXPECT_EQ(hive.subkeys(*vendor).size(), 2u);
    // The key keeps the spelling of the line that created it, not of later lines.
    EXPECT_EQ(hive.keyName(*b), u"B");
    EXPECT_TRUE(hive.findValue(*b, u"y"));
    EXPECT_TRUE(valueAt(hive, "Software\\Vendor\\B\\Deep", u"z"));
    EXPECT_FALSE(hive.findValue(*b, u"lost"));
}

// Past a handful of entries, lookups go through an index: the same rules must hold there.
TEST(HiveParser, ManyEntriesKeepTheMatchingRules) {
    // Forty siblings and forty values put both lookups past the size at which an index is used.
    std::string text = kHeader;
    for (int k = 0; k < 40; ++k)
        text += "[P\\\\Sub" + std::to_string(k) + "]\n\"v" + std::to_string(k) + "\"=dword:1\n";
    // SUB3 merges into Sub3, and V3 replaces v3 at its existing position 0 with data 2; w is
    // appended, giving two values.
    text += "[p\\\\SUB3]\n\"V3\"=dword:2\n\"w\"=dword:3\n";
    for (int k = 0; k < 40; ++k) text += "[P]\n\"n" + std::to_string(k) + "\"=dword:1\n";
    // N7 replaces n7, which was added by the eighth [P] line, so position 7 holds 9 and the count
    // stays 40.
    text += "[P]\n\"N7\"=dword:9\n";
    const Hive hive = parseHive(text);
    EXPECT_TRUE(hive.diagnostics().empty());
    const auto p = keyAt(hive, "P");
    ASSERT_TRUE(p);
    EXPECT_EQ(hive.subkeys(*p).size(), 40u);
    const auto sub3 = hive.findSubkey(*p, u"sub3");
    ASSERT_TRUE(sub3);
    ASSERT_EQ(hive.valueCount(*sub3), 2u);
    EXPECT_EQ(hive.value(*sub3, 0).data[0], 2);
    ASSERT_EQ(hive.valueCount(*p), 40u);
    EXPECT_EQ(hive.value(*p, 7).data[0], 9);
    EXPECT_EQ(hive.findValue(*p, u"N39"), 39u);
    // The sibling names run from Sub0 to Sub39, so Sub40 must not be found.
    EXPECT_EQ(hive.findSubkey(*p, u"Sub40"), std::nullopt);
}

// Data is decoded from the file's bytes whenever it is asked for: asking again gives the same.
TEST(HiveParser, ValuesDecodeAlikeOnEveryRead) {
    // The value name "p\x41th" decodes to "pAth", and str(2) gives REG_EXPAND_SZ. The hex(3) data
    // continues once with CR LF and once with LF, and must be joined either way.
    const Hive hive = parseHive(kHeader +
                                "[K]\n\"p\\x41th\"=str(2):\"C:\\\\Dir\\\"x\\\" \xc3\xa9\"\n"
                                "\"blob\"=hex(3):01,02,\\\r\n  03,\\\n  04\n"
                                "\"tail\"=\"plain\"\n");
    EXPECT_TRUE(hive.diagnostics().empty());
    const auto key = keyAt(hive, "K");
    ASSERT_TRUE(key);
    const std::vector<Value> expected = {
        {u"pAth", REG_EXPAND_SZ, utf16(u"C:\\Dir\"x\" \u00e9")},
        {u"blob", REG_BINARY, {1, 2, 3, 4}},
        {u"tail", REG_SZ, utf16(u"plain")},
    };
    ASSERT_EQ(hive.valueCount(*key), expected.size());
    // The second round must give exactly what the first did, so any cached decoding is checked
    // against a fresh one.
    for (int round = 0; round < 2; ++round) {
        for (std::size_t p = 0; p < expected.size(); ++p) {
            const Value v = hive.value(*key, p);
            EXPECT_EQ(v.name, expected[p].name);
            EXPECT_EQ(hive.valueName(*key, p), expected[p].name);
            EXPECT_EQ(v.type, expected[p].type);
            EXPECT_EQ(hive.valueType(*key, p), expected[p].type);
            EXPECT_EQ(v.data, expected[p].data) << p;
        }
    }
}

// A name written with escapes and the same name written plainly are one name, whether the key
// is searched in place or through the index.
TEST(HiveParser, EscapedAndPlainSpellingsAreOneName) {
    // Two siblings keep the lookups unindexed, while forty take them past the index size. The
    // escaped name "Sub\x41" must then equal the plain "suba" in both cases.
    for (const int siblings : {2, 40}) {
        SCOPED_TRACE(siblings);
        std::string text = kHeader;
        for (int k = 0; k < siblings; ++k) text += "[P\\\\Sub" + std::to_string(k) + "]\n";
        // The escaped key line comes after all the siblings, so SubA is the last subkey. Its first
        // value, "v\x41", is at position 0, ahead of the n values.
        text += "[P\\\\Sub\\x41]\n\"v\\x41\"=dword:1\n";
        for (int k = 0; k < siblings; ++k) text += "\"n" + std::to_string(k) + "\"=dword:1\n";
        // The later section names the same key plainly, and "VA" replaces "vA" at position 0 with
        // data 2.
        text += "[Other]\n[p\\\\suba]\n\"VA\"=dword:2\n";
        const Hive hive = parseHive(text);
        EXPECT_TRUE(hive.diagnostics().empty());
        const auto p = keyAt(hive, "P");
        ASSERT_TRUE(p);
        // The siblings Sub0 to Sub(siblings-1) plus SubA.
        EXPECT_EQ(hive.subkeys(*p).size(), static_cast<std::size_t>(siblings) + 1);
        const auto sub = hive.findSubkey(*p, u"SUBA");
        ASSERT_TRUE(sub);
        EXPECT_EQ(hive.keyName(*sub), u"SubA");
        ASSERT_EQ(hive.valueCount(*sub), static_cast<std::size_t>(siblings) + 1);
        EXPECT_EQ(hive.findValue(*sub, u"va"), 0u);
        EXPECT_EQ(hive.value(*sub, 0).data, (std::vector<std::uint8_t>{2, 0, 0, 0}));
    }
}

// A key named in several places keeps its values in file order, and finds each of them, also
// past the size at which values are indexed.
TEST(HiveParser, KeyNamedInSeveralPlacesKeepsEveryValue) {
    std::string text = kHeader;
    // Three sections of ten values each, with data equal to the section number. Each section is
    // followed by a different key, so K is reopened twice.
    for (int part = 0; part < 3; ++part) {
        text += "[K]\n";
        for (int k = 0; k < 10; ++k)
            text += "\"v" + std::to_string(part * 10 + k) + "\"=dword:" + std::to_string(part) + "\n";
        text += "[Other" + std::to_string(part) + "]\n\"x\"=dword:7\n";
    }
    // V5 replaces v5 in place with 9, and "last" is appended as the 31st value, at position 30.
    text += "[k]\n\"V5\"=dword:9\n\"last\"=dword:8\n";
    const Hive hive = parseHive(text);
    EXPECT_TRUE(hive.diagnostics().empty());
    const auto key = keyAt(hive, "K");
    ASSERT_TRUE(key);
    ASSERT_EQ(hive.valueCount(*key), 31u);
    for (std::size_t k = 0; k < 30; ++k) {
        const std::u16string name = ascii("v" + std::to_string(k));
        EXPECT_EQ(hive.valueName(*key, k), name);
        EXPECT_EQ(hive.findValue(*key, name), k);
        // Positions follow file order, so value k came from section k / 10, except the replaced
        // v5.
        EXPECT_EQ(hive.value(*key, k).data[0], k == 5 ? 9 : k / 10);
    }
    EXPECT_EQ(hive.findValue(*key, u"LAST"), 30u);
    for (int part = 0; part < 3; ++part) {
        const auto other = keyAt(hive, "Other" + std::to_string(part));
        ASSERT_TRUE(other);
        ASSERT_EQ(hive.valueCount(*other), 1u);
        EXPECT_EQ(hive.value(*other, 0).data[0], 7);
    }
}

TEST(HiveParser, NamesMatchAcrossLetterCaseBeyondAscii) {
    // É/é and œ/Œ must match across letter case. "OUVRE" must not match, so œ is not treated as
    // equal to a plain O.
    const Hive hive = parseHive(kHeader + "[\xc3\x89t\xc3\xa9]\n\"\xc5\x93uvre\"=\"x\"\n");  // [Été] "œuvre"
    const auto key = hive.findSubkey(Hive::kRoot, u"\u00c9T\u00c9");
    ASSERT_TRUE(key);
    EXPECT_TRUE(hive.findValue(*key, u"\u0152UVRE"));
    EXPECT_FALSE(hive.findValue(*key, u"OUVRE"));
}

TEST(HiveParser, DepthLimit) {
    // Builds depth components joined by escaped separators. For example, depth 3 gives
    // "d\\\\d\\\\d" in the file.
    auto path = [](std::size_t depth) {
        std::string p;
        for (std::size_t k = 0; k < depth; ++k) p += (k ? "\\\\" : "") + std::string("d");
        return p;
    };
    const Hive ok = parseHive(kHeader + "[" + path(kMaxKeyDepth) + "]\n\"v\"=\"1\"\n");
    EXPECT_TRUE(ok.diagnostics().empty());
    // A path at exactly the limit is accepted, giving one key per component plus the root.
    EXPECT_EQ(ok.keyCount(), kMaxKeyDepth + 1);
    // Keys are numbered in creation order here, so the deepest key has number kMaxKeyDepth and
    // holds the one value.
    EXPECT_EQ(ok.valueCount(static_cast<std::uint32_t>(kMaxKeyDepth)), 1u);

    const Hive deep = parseHive(kHeader + "[" + path(100000) + "]\n\"v\"=\"1\"\n[K]\n" + kGood);
    // The deep line gives KeyTooDeep and leaves no key open, so its value gives ValueOutsideKey.
    // Parsing then recovers at [K].
    ASSERT_EQ(deep.diagnostics().size(), 2u);
    EXPECT_EQ(deep.diagnostics()[0].problem, Problem::KeyTooDeep);
    EXPECT_EQ(deep.diagnostics()[1].problem, Problem::ValueOutsideKey);
    EXPECT_TRUE(valueAt(deep, "K", u"good"));
}

TEST(HiveParser, MegabyteString) {
    const std::string big(1 << 20, 'x');
    const Hive hive = parseHive(kHeader + "[K]\n\"big\"=\"" + big + "\"\n" + kGood);
    EXPECT_TRUE(hive.diagnostics().empty());
    const auto v = valueAt(hive, "K", u"big");
    ASSERT_TRUE(v);
    // Stored as UTF-16 with a terminator: 2 * (1048576 + 1) = 2097154 bytes.
    EXPECT_EQ(v->data.size(), 2u * ((1u << 20) + 1));
    EXPECT_TRUE(valueAt(hive, "K", u"good"));
}

TEST(HiveParser, HundredThousandValuesInOneKey) {
    std::string text = kHeader + "[K]\n";
    constexpr int kCount = 100000;
    // Data cycles 0 to 9, so each value's data can be checked from its number.
    for (int k = 0; k < kCount; ++k) text += "\"v" + std::to_string(k) + "\"=dword:" + std::to_string(k % 10) + "\n";
    const Hive hive = parseHive(text);
    EXPECT_TRUE(hive.diagnostics().empty());
    const auto key = keyAt(hive, "K");
    ASSERT_TRUE(key);
    ASSERT_EQ(hive.valueCount(*key), static_cast<std::size_t>(kCount));
    EXPECT_EQ(hive.valueName(*key, 54321), u"v54321");
    for (int k = 0; k < kCount; k += 997) {
        // Searching with "V" in upper case checks case-insensitive matching on the index of a very
        // large key.
        const auto position = hive.findValue(*key, ascii("V" + std::to_string(k)));
        ASSERT_TRUE(position) << k;
        EXPECT_EQ(hive.value(*key, *position).data[0], k % 10);
    }
}

TEST(HiveParser, GarbageAfterHeaderIsBoundedInDiagnostics) {
    std::string text = kHeader;
    for (int k = 0; k < 5000; ++k) text += "junk\n";
    text += "[K]\n" + kGood;
    const Hive hive = parseHive(text);
    // 5000 bad lines are recorded only up to 1000 diagnostics, yet parsing goes on to read K's
    // value after them.
    EXPECT_EQ(hive.diagnostics().size(), 1000u);
    EXPECT_TRUE(valueAt(hive, "K", u"good"));
}

TEST(HiveText, AnsiConversions) {
    // Converts to a single-byte code page in which é is 0xE9 and € is 0x80. Characters it lacks,
    // including a surrogate pair, become a single '?'.
    EXPECT_EQ(toAnsi(u"caf\u00e9 \u20ac \u03b1 \U0001F600"), "caf\xe9 \x80 ? ?");
    EXPECT_EQ(toAnsi(std::u16string(1, char16_t{0xD800})), "?");
    EXPECT_EQ(fromAnsi("\xe9\x80"), u"\u00e9\u20ac");
    // ansiStringData converts UTF-16 bytes including their terminator, so a NUL appears in the
    // output.
    EXPECT_EQ(ansiStringData(utf16(u"\u00e9")), std::string("\xe9\0", 2));
    EXPECT_EQ(ansiStringData({0x41, 0x00, 0x42}), "A");  // odd last byte dropped

    // The size found without converting and the conversion into a buffer agree with the whole one.
    const std::vector<std::pair<std::vector<std::uint8_t>, std::string>> cases = {
        {{}, ""},
        {{0x41, 0x00, 0x42}, "A"},
        {{0x3D, 0xD8, 0x00, 0xDE, 0x41, 0x00}, "?A"},  // a surrogate pair is one character
        {{0x3D, 0xD8}, "?"},                           // a high surrogate at the end
        {{0x3D, 0xD8, 0x41, 0x00}, "?A"},              // ... or before an ordinary unit
        {{0x00, 0xDE, 0x00, 0xDE}, "??"},              // low surrogates alone
        {{0xAC, 0x20, 0xE9, 0x00, 0xB1, 0x03, 0x78, 0x01, 0x00, 0x00}, std::string("\x80\xe9?\x9f\0", 5)},
    };
    for (const auto& [data, expected] : cases) {
        SCOPED_TRACE(expected);
        EXPECT_EQ(ansiStringData(data), expected);
        ASSERT_EQ(ansiStringSize(data), expected.size());
        // The buffer is one byte longer than the expected text and filled with 0xEE. The last byte
        // shows whether writeAnsiString wrote past ansiStringSize.
        std::vector<std::uint8_t> out(expected.size() + 1, 0xEE);
        writeAnsiString(data, out.data());
        EXPECT_EQ(std::string(out.begin(), out.end() - 1), expected);
        EXPECT_EQ(out.back(), 0xEE);  // nothing written past the size
    }
}

}  // namespace
}  // namespace korvalen::platform::hive
