// The binary hive reader on hives built here cell by cell, for the damage the fixture hives do not
// show: offsets and sizes that run outside the file, subkey indexes that name themselves, data split
// into segments.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "platform/linux/registry/BinaryHive.h"

namespace korvalen::platform::hive {
namespace {

// An offset far past the end of every hive built here (the largest, in the segment test, is tens
// of kilobytes). It is used wherever a field must point outside the file.
constexpr std::uint32_t kOutside = 0x7FFFFFF0;

// Both helpers copy the value in host byte order, so the bytes come out little-endian only on a
// little-endian host. The caller must leave 2 or 4 bytes at at.
void put16(std::string& s, std::size_t at, std::uint16_t v) { std::memcpy(s.data() + at, &v, 2); }
void put32(std::string& s, std::size_t at, std::uint32_t v) { std::memcpy(s.data() + at, &v, 4); }

// One bin of cells after a base block; offsets count from the bin, as in the file.
class HiveBuilder {
public:
    // Appends payload as one cell and returns its offset. The first cell gets 32 because build
    // places cells after the bin's 32-byte header. A cell is the 4-byte size plus the payload,
    // rounded up to 8: "abcdefgh" takes (4+8+7)&~7 = 16 bytes, so the next cell starts 16 bytes
    // later.
    std::uint32_t add(const std::string& payload) {
        const auto offset = static_cast<std::uint32_t>(32 + cells_.size());
        const std::size_t size = (4 + payload.size() + 7) & ~std::size_t{7};
        std::string cell(size, '\0');
        // The size is stored negated. The trailing free cell that build writes gets a positive
        // size instead.
        put32(cell, 0, static_cast<std::uint32_t>(-static_cast<std::int32_t>(size)));
        cell.replace(4, payload.size(), payload);
        cells_ += cell;
        return offset;
    }
    // The offset the next cell added will have.
    std::uint32_t next() const { return static_cast<std::uint32_t>(32 + cells_.size()); }
    // Lays out a key record: subkey count and list offset, value count and list offset, then the
    // name length at 0x48 with the name right after the 0x4C-byte fixed part. A key with no values
    // gets 0xFFFFFFFF as its value list offset.
    static std::string key(const std::string& name, std::uint32_t subkeys, std::uint32_t subkeyList,
                           std::uint32_t values = 0, std::uint32_t valueList = 0xFFFFFFFF) {
        std::string nk(0x4C, '\0');
        nk.replace(0, 2, "nk");
        put16(nk, 0x02, 0x20);
        put32(nk, 0x14, subkeys);
        put32(nk, 0x1C, subkeyList);
        put32(nk, 0x24, values);
        put32(nk, 0x28, valueList);
        put16(nk, 0x48, static_cast<std::uint16_t>(name.size()));
        return nk + name;
    }
    // Value record: name length at 0x02, data length at 0x04, data offset at 0x08, type at 0x0C,
    // then the name. A length with its top bit set, as for the Inline value below, makes the test
    // expect the data to come from the offset field itself.
    static std::string value(const std::string& name, std::uint32_t type, std::uint32_t length, std::uint32_t data) {
        std::string vk(0x14, '\0');
        vk.replace(0, 2, "vk");
        put16(vk, 0x02, static_cast<std::uint16_t>(name.size()));
        put32(vk, 0x04, length);
        put32(vk, 0x08, data);
        put32(vk, 0x0C, type);
        put16(vk, 0x10, 1);
        return vk + name;
    }
    // Hints of "lf" and "lh" lists are 0 unless given.
    static std::string list(const std::string& kind, const std::vector<std::uint32_t>& entries,
                            const std::vector<std::uint32_t>& hints = {}) {
        // "lf" and "lh" entries are an offset followed by a 4-byte hint, 8 bytes each; other kinds
        // such as "li" and "ri" hold bare offsets. Two "lh" entries give 4 + 2*8 = 20 bytes, with
        // offsets at 4 and 12 and hints at 8 and 16.
        const std::size_t step = kind == "lf" || kind == "lh" ? 8 : 4;
        std::string out(4 + entries.size() * step, '\0');
        out.replace(0, 2, kind);
        put16(out, 2, static_cast<std::uint16_t>(entries.size()));
        for (std::size_t i = 0; i < entries.size(); ++i) {
            put32(out, 4 + i * step, entries[i]);
            if (i < hints.size()) put32(out, 8 + i * step, hints[i]);
        }
        return out;
    }
    // A bare array of offsets with no signature or count, used here for value lists and for a "db"
    // record's segment list. The count comes from the record that points at the array.
    static std::string offsets(const std::vector<std::uint32_t>& entries) {
        std::string out(entries.size() * 4, '\0');
        for (std::size_t i = 0; i < entries.size(); ++i) put32(out, i * 4, entries[i]);
        return out;
    }
    // Wraps the cells in one bin behind a 4096-byte base block; root is the key offset written
    // into the header.
    std::string build(std::uint32_t root) const {
        // Covers the bin header, the cells and at least 8 bytes for a trailing free cell, rounded
        // up to a multiple of 4096. For example, 100 bytes of cells give 32+100+8 = 140, which
        // rounds up to 4096.
        const std::size_t binSize = (32 + cells_.size() + 8 + 4095) & ~std::size_t{4095};
        std::string bin(binSize, '\0');
        bin.replace(0, 4, "hbin");
        put32(bin, 8, static_cast<std::uint32_t>(binSize));
        bin.replace(32, cells_.size(), cells_);
        // The rest of the bin becomes one free cell, so the cells reach the bin's end. The +8
        // above keeps this cell at least 8 bytes long.
        put32(bin, 32 + cells_.size(), static_cast<std::uint32_t>(binSize - 32 - cells_.size()));
        std::string base(4096, '\0');
        base.replace(0, 4, "regf");
        put32(base, 4, 1);
        put32(base, 8, 1);
        put32(base, 20, 1);
        put32(base, 24, 3);
        put32(base, 36, root);
        put32(base, 40, static_cast<std::uint32_t>(binSize));
        // The checksum at 508 is the XOR of the 127 words before it. It must be computed after
        // every header field is set; AHeaderThatCannotBeTrustedRefusesTheFile recomputes it the
        // same way.
        std::uint32_t x = 0;
        for (std::size_t at = 0; at < 508; at += 4) {
            std::uint32_t w = 0;
            std::memcpy(&w, base.data() + at, 4);
            x ^= w;
        }
        put32(base, 508, x);
        return base + bin;
    }

private:
    // Every cell added so far, concatenated; its length plus 32 is the next cell's offset.
    std::string cells_;
};

// EXPECT rather than ASSERT lets the helper return a null hive when opening fails. Each caller
// then stops on ASSERT_NE.
std::shared_ptr<const BinaryHive> open(const std::string& bytes) {
    auto opened = BinaryHive::fromBytes(bytes);
    EXPECT_EQ(opened.status, BinaryHive::OpenStatus::Opened) << opened.problem;
    return opened.hive;
}

// children(...).value() throws if the list cannot be read, which fails the test. A child whose
// name cannot be read shows as "?".
std::vector<std::u16string> childNames(const BinaryHive& hive, BinaryHive::Node node) {
    std::vector<std::u16string> names;
    const auto children = hive.children(node).value();
    for (const auto child : children) names.push_back(hive.keyName(child).value_or(u"?"));
    return names;
}

// Builds keys and values whose offsets, lengths and name sizes point out of the file or off a
// cell's start, then lists them under one root. Each bad entry must be dropped from the listing or
// read as nullopt, while its good neighbours still read.
TEST(BinaryHiveReader, OffsetsOutsideTheFileFailOrAreLeftOut) {
    HiveBuilder b;
    const auto good = b.add(HiveBuilder::key("Good", 0, 0xFFFFFFFF));
    const auto listOut = b.add(HiveBuilder::key("ListOutside", 1, kOutside));
    // good + 2 lands inside the Good cell rather than at the start of a cell.
    const auto unaligned = b.add(HiveBuilder::key("ListUnaligned", 1, good + 2));
    const auto valuesOut = b.add(HiveBuilder::key("ValuesOutside", 0, 0xFFFFFFFF, 0xFFFFFFFF, kOutside));
    std::string longName = HiveBuilder::key("Name", 0, 0xFFFFFFFF);
    // A name length of 0xFFFF runs past the cell and past the file.
    put16(longName, 0x48, 0xFFFF);
    const auto nameOut = b.add(longName);
    const auto data = b.add("abcdefgh");
    const auto valueOk = b.add(HiveBuilder::value("Ok", 1, 8, data));
    const auto valueOut = b.add(HiveBuilder::value("DataOutside", 1, 8, kOutside));
    // Length 0x7FFFFFFF is larger than the whole hive.
    const auto valueTooLong = b.add(HiveBuilder::value("LongerThanTheHive", 1, 0x7FFFFFFF, data));
    // A top-bit length of 2 keeps the data in the offset field: 0x4241 stored little-endian gives
    // the bytes 0x41 and 0x42, the 'A' and 'B' checked at the end.
    const auto valueInline = b.add(HiveBuilder::value("Inline", 4, 0x80000002, 0x4241));
    // kOutside and good (a key, not a value) are the two entries expected to vanish from the
    // listing below.
    const auto valueList = b.add(HiveBuilder::offsets({valueOk, kOutside, valueOut, good, valueTooLong, valueInline}));
    const auto withValues = b.add(HiveBuilder::key("Values", 0, 0xFFFFFFFF, 6, valueList));
    // kOutside and data (a plain data cell) are the two entries the listing drops. nameOut stays
    // in the listing but has no readable name, so it appears as "?".
    const auto subkeys =
        b.add(HiveBuilder::list("lh", {good, kOutside, listOut, unaligned, valuesOut, nameOut, withValues, data}));
    const auto root = b.add(HiveBuilder::key("ROOT", 7, subkeys));
    const auto hive = open(b.build(root));
    ASSERT_NE(hive, nullptr);

    // Entries that are not keys are left out; the rest are listed in the stored order.
    EXPECT_EQ(childNames(*hive, root), (std::vector<std::u16string>{u"Good", u"ListOutside", u"ListUnaligned",
                                                                    u"ValuesOutside", u"?", u"Values"}));
    EXPECT_EQ(hive->children(listOut), std::nullopt);
    EXPECT_EQ(hive->children(unaligned), std::nullopt);
    EXPECT_EQ(hive->values(valuesOut), std::nullopt);
    EXPECT_EQ(hive->keyName(nameOut), std::nullopt);
    EXPECT_EQ(hive->children(kOutside), std::nullopt);

    const auto values = hive->values(withValues).value();
    // valueOut and valueTooLong are still listed, because only reading their data fails.
    ASSERT_EQ(values, (std::vector<BinaryHive::ValueRef>{valueOk, valueOut, valueTooLong, valueInline}));
    EXPECT_EQ(hive->value(valueOk).value().data, (std::vector<std::uint8_t>{'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h'}));
    EXPECT_EQ(hive->value(valueOut), std::nullopt);
    EXPECT_EQ(hive->value(valueTooLong), std::nullopt);
    // The name and type stay readable without the data.
    EXPECT_EQ(hive->valueName(valueOut), u"DataOutside");
    // valueType returns the stored type and length, {1, 8}, without reaching the data.
    EXPECT_EQ(hive->valueType(valueOut), (std::pair<std::uint32_t, std::size_t>{1, 8}));
    EXPECT_EQ(hive->value(valueInline).value().data, (std::vector<std::uint8_t>{'A', 'B'}));
}

// A "ri" index that lists itself, one list twice, and an offset outside the file must still yield
// A and C once each, in order. The test would not finish if the reader followed the self-reference
// without limit.
TEST(BinaryHiveReader, AnIndexThatNamesItselfOrAListTwiceListsEachKeyOnce) {
    HiveBuilder b;
    const auto a = b.add(HiveBuilder::key("A", 0, 0xFFFFFFFF));
    const auto c = b.add(HiveBuilder::key("C", 0, 0xFFFFFFFF));
    const auto first = b.add(HiveBuilder::list("lf", {a}));
    const auto second = b.add(HiveBuilder::list("li", {c}));
    // The index names itself.
    const std::uint32_t self = b.next();
    const auto index = b.add(HiveBuilder::list("ri", {first, self, first, second, kOutside}));
    ASSERT_EQ(index, self);
    const auto root = b.add(HiveBuilder::key("ROOT", 2, index));
    const auto hive = open(b.build(root));
    ASSERT_NE(hive, nullptr);
    EXPECT_EQ(childNames(*hive, root), (std::vector<std::u16string>{u"A", u"C"}));
}

// The hash of an "lh" list's entry: over the name in upper case.
std::uint32_t nameHash(const std::string& upper) {
    // Multiplies by 37 and adds each byte, wrapping mod 2^32. For example, "GO" gives 71*37 + 79 =
    // 2706.
    std::uint32_t hash = 0;
    for (const char c : upper) hash = hash * 37 + static_cast<unsigned char>(c);
    return hash;
}

// Looks up keys through a "ri" index over an "lh" list with one wrong hash and an "lf" list with
// arbitrary hints. Every key must be found by its full name in any letter case, while prefixes and
// the empty name must not match.
TEST(BinaryHiveReader, ALookupFindsEveryKeyTheListsHoldWhateverTheirHints) {
    HiveBuilder b;
    const auto alpha = b.add(HiveBuilder::key("Alpha", 0, 0xFFFFFFFF));
    const auto beta = b.add(HiveBuilder::key("Beta", 0, 0xFFFFFFFF));
    const auto gamma = b.add(HiveBuilder::key("Gamma", 0, 0xFFFFFFFF));
    const auto go = b.add(HiveBuilder::key("Go", 0, 0xFFFFFFFF));
    const auto delta = b.add(HiveBuilder::key("Delta", 0, 0xFFFFFFFF));
    // Beta's hash and Delta's first letters are written wrong.
    const auto hashed = b.add(HiveBuilder::list("lh", {alpha, beta}, {nameHash("ALPHA"), nameHash("BETB")}));
    const auto hinted = b.add(HiveBuilder::list("lf", {gamma, go, delta}, {0x6D6D6147, 0x6F47, 0x61746C65}));
    const auto root = b.add(HiveBuilder::key("ROOT", 5, b.add(HiveBuilder::list("ri", {hashed, hinted}))));
    const auto hive = open(b.build(root));
    ASSERT_NE(hive, nullptr);
    struct Case {
        std::u16string name;
        std::optional<BinaryHive::Node> found;
    };
    // child returns an outer optional for whether the lists could be read and an inner one for
    // whether the key exists. Every case here expects the outer one to be present.
    const Case cases[] = {
        {u"alpha", alpha}, {u"BETA", beta},         {u"gamma", gamma},      {u"Go", go},
        {u"DELTA", delta}, {u"Alph", std::nullopt}, {u"Gam", std::nullopt}, {u"", std::nullopt},
    };
    for (const Case& c : cases) {
        const auto found = hive->child(root, c.name);
        ASSERT_TRUE(found.has_value());
        EXPECT_EQ(*found, c.found);
    }
    // The builder keeps its cells, so the second build holds everything above plus NoList as its
    // root. A key whose subkey list lies outside the file makes child return an empty outer
    // optional.
    const auto noList = b.add(HiveBuilder::key("NoList", 1, kOutside));
    const auto again = open(b.build(noList));
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->child(noList, u"Any"), std::nullopt);
}

TEST(BinaryHiveReader, DataSplitIntoSegmentsIsReadWhole) {
    HiveBuilder b;
    const std::string text(40000, 'x');
    std::vector<std::uint32_t> segments;
    // 40000 bytes split every 16344 give three segments: 16344, 16344 and 7312.
    for (std::size_t at = 0; at < text.size(); at += 16344) segments.push_back(b.add(text.substr(at, 16344)));
    const auto segmentList = b.add(HiveBuilder::offsets(segments));
    // The "db" record holds its signature, the segment count at 2 and the segment list's offset at
    // 4.
    std::string db(8, '\0');
    db.replace(0, 2, "db");
    put16(db, 2, static_cast<std::uint16_t>(segments.size()));
    put32(db, 4, segmentList);
    const auto big = b.add(HiveBuilder::value("Big", 3, static_cast<std::uint32_t>(text.size()), b.add(db)));
    // More than its segments can hold.
    const auto tooBig = b.add(HiveBuilder::value("TooBig", 3, 3 * 16344 + 1, b.add(db)));
    const auto root = b.add(HiveBuilder::key("ROOT", 0, 0xFFFFFFFF, 2, b.add(HiveBuilder::offsets({big, tooBig}))));
    const auto hive = open(b.build(root));
    ASSERT_NE(hive, nullptr);
    // The segments must be joined in list order to give back all 40000 bytes.
    const auto value = hive->value(big).value();
    EXPECT_EQ(std::string(value.data.begin(), value.data.end()), text);
    EXPECT_EQ(hive->value(tooBig), std::nullopt);
}

// Each case overwrites one header word and expects Damaged with the given problem text. The
// untouched hive must still open.
TEST(BinaryHiveReader, AHeaderThatCannotBeTrustedRefusesTheFile) {
    HiveBuilder b;
    const auto root = b.add(HiveBuilder::key("ROOT", 0, 0xFFFFFFFF));
    const std::string good = b.build(root);
    struct Case {
        const char* what;
        std::size_t at;
        std::uint32_t value;
        const char* problem;
    };
    const Case cases[] = {
        {"root outside the file", 36, kOutside, "is damaged: its header or first blocks cannot be read"},
        {"root in the bin's header", 36, 0, "is damaged: its header or first blocks cannot be read"},
        {"checksum", 508, 0x12345678, "is damaged: its header or first blocks cannot be read"},
        {"first bin's signature", 4096, 0x6E696278, "is damaged: its header or first blocks cannot be read"},
        {"major version", 20, 2, "is not a registry hive (it lacks a hive's header)"},
    };
    for (const Case& c : cases) {
        std::string bytes = good;
        put32(bytes, c.at, c.value);
        // For every other field the checksum is recomputed, so the field under test is the only
        // thing wrong. The checksum case must keep its bad value, and 4096 is the bin's first
        // word, outside the words the checksum covers.
        if (c.at != 508 && c.at != 4096) {
            std::uint32_t x = 0;
            for (std::size_t at = 0; at < 508; at += 4) {
                std::uint32_t w = 0;
                std::memcpy(&w, bytes.data() + at, 4);
                x ^= w;
            }
            put32(bytes, 508, x);
        }
        const auto opened = BinaryHive::fromBytes(bytes);
        EXPECT_EQ(opened.status, BinaryHive::OpenStatus::Damaged) << c.what;
        EXPECT_EQ(opened.problem, c.problem) << c.what;
    }
    EXPECT_EQ(BinaryHive::fromBytes(good).status, BinaryHive::OpenStatus::Opened);
}

}  // namespace
}  // namespace korvalen::platform::hive
