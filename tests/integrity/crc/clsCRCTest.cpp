/*
 * Tests clsCRC, which keeps a CRC-32 register and a CRC-16 register and chooses between them with
 * Algorithm(): 0 selects CRC-16, and any other value reads back as -1, as setting 1 does. The
 * Calculate calls start from a cleared register, while the Add calls continue the running one, and
 * each returns what Value() then reads. CalculateFile streams a file through the program's
 * FileChannels. The file tests check that an empty file, a failed open and a failed read all leave
 * the registers as they were, and that channel 1 is free again afterwards.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "app/FileChannels.h"
#include "fakes/TestProgram.h"
#include "integrity/Crc32.h"
#include "integrity/clsCRC.h"
#include "platform/RuntimeError.h"

namespace korvalen {
namespace {

// Views the string's characters as bytes without copying, so the span is valid only while s lives
// and is not changed.
std::span<const std::uint8_t> bytesOf(const std::string& s) {
    return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

// Returns the number of the platform::RuntimeError that f throws, or 0 when f returns normally;
// any other exception passes through to the test.
int errorNumberOf(const std::function<void()>& f) {
    try {
        f();
    } catch (const platform::RuntimeError& e) {
        return e.number();
    }
    return 0;
}

TEST(clsCRC, NewInstanceAndAlgorithmSelection) {
    clsCRC crc;
    // A new instance reads as CRC-32 (-1) with a cleared register.
    EXPECT_EQ(crc.Algorithm(), -1);
    EXPECT_EQ(crc.Value(), 0);
    // Only 0 is kept as given: 1, 7 and -5 all read back as -1, and setting 0 a second time shows
    // the choice can be made again.
    for (const auto& [set, readBack] : {std::pair{1, -1}, {0, 0}, {7, -1}, {-5, -1}, {0, 0}}) {
        crc.Algorithm(set);
        EXPECT_EQ(crc.Algorithm(), readBack) << "set " << set;
    }
}

TEST(clsCRC, CheckValuesOfBothAlgorithms) {
    const std::string digits = "123456789";
    clsCRC crc;
    crc.Algorithm(1);
    // 0xCBF43926, the CRC-32 of the nine digits, read as a signed 32-bit integer: 3421780262 -
    // 4294967296 = -873187034.
    EXPECT_EQ(crc.CalculateString(digits), -873187034);
    EXPECT_EQ(crc.CalculateBytes(bytesOf(digits)), -873187034);
    EXPECT_EQ(crc.Value(), -873187034);
    crc.Algorithm(0);
    // 12739 is 0x31C3, the CRC-16 of the nine digits from a register of 0.
    EXPECT_EQ(crc.CalculateString(digits), 12739);
    EXPECT_EQ(crc.CalculateBytes(bytesOf(digits)), 12739);
    // A second calculation starts afresh rather than continuing.
    EXPECT_EQ(crc.CalculateString(digits), 12739);
}

TEST(clsCRC, SelectingAnAlgorithmClearsBothRegisters) {
    for (const int algorithm : {1, 0}) {
        clsCRC crc;
        crc.Algorithm(algorithm);
        crc.AddString("some bytes");
        ASSERT_NE(crc.Value(), 0);
        // Selecting the current algorithm again still clears the register, so Algorithm() works as
        // a reset as well as a choice.
        crc.Algorithm(algorithm);  // the same one again
        EXPECT_EQ(crc.Value(), 0);
    }
    // The CRC-16 register fed before a switch to CRC-32 and back does not survive.
    clsCRC crc;
    crc.Algorithm(0);
    crc.AddString("1234");
    crc.Algorithm(1);
    crc.Algorithm(0);
    clsCRC fresh;
    fresh.Algorithm(0);
    // If the "1234" register survived, this would give the CRC-16 of "123456789" rather than that
    // of "56789" alone.
    EXPECT_EQ(crc.AddString("56789"), fresh.CalculateString("56789"));
}

TEST(clsCRC, PiecesAndRunningResults) {
    std::mt19937 rng(3);
    std::vector<std::uint8_t> data(3000);
    for (auto& b : data) b = static_cast<std::uint8_t>(rng());
    for (const int algorithm : {1, 0}) {
        clsCRC whole;
        whole.Algorithm(algorithm);
        clsCRC pieces;
        pieces.Algorithm(algorithm);
        const std::span<const std::uint8_t> all(data);
        // Cut 0 gives an empty first piece and cut 2999 a one-byte last piece, so both edges of
        // AddBytes are met.
        for (const std::size_t cut : {std::size_t{0}, std::size_t{1}, std::size_t{100}, std::size_t{2999}}) {
            // Clear() empties the register between cuts, so each cut starts like a new
            // calculation.
            pieces.Clear();
            const std::int32_t first = pieces.AddBytes(all.first(cut));
            EXPECT_EQ(first, cut == 0 ? 0 : whole.CalculateBytes(all.first(cut)));
            EXPECT_EQ(pieces.AddBytes(all.subspan(cut)), whole.CalculateBytes(all)) << "cut " << cut;
        }
    }
}

TEST(clsCRC, EmptyInputChangesNothing) {
    for (const int algorithm : {1, 0}) {
        clsCRC crc;
        crc.Algorithm(algorithm);
        // Both Calculate calls clear first, so an empty input reads 0 whatever the register held
        // before.
        EXPECT_EQ(crc.CalculateBytes({}), 0);
        EXPECT_EQ(crc.CalculateString(""), 0);
        const std::int32_t before = crc.AddString("abc");
        // Empty Add calls return the running value unchanged.
        EXPECT_EQ(crc.AddBytes({}), before);
        EXPECT_EQ(crc.AddString(""), before);
        EXPECT_EQ(crc.Value(), before);
    }
}

TEST(clsCRC, ValueIsStoredWithoutComplementOrMask) {
    clsCRC crc;
    // For CRC-32 the given number becomes the register and Value() reads its complement: ~5 = -6.
    crc.Value(5);
    EXPECT_EQ(crc.Value(), -6);
    const std::string more = "continued";
    // Continuing from register 5 must match the bytewise engine started at 5, complemented on the
    // way out.
    const std::uint32_t expected = ~crc32::updateBytewise(5u, bytesOf(more).data(), more.size());
    EXPECT_EQ(crc.AddString(more), static_cast<std::int32_t>(expected));

    crc.Algorithm(0);
    // Once CRC-16 is selected, -1 reads back as 0xFFFF = 65535.
    crc.Value(-1);
    EXPECT_EQ(crc.Value(), 65535);
    // Continuing from 0xFFFF is CRC-16 with initial value 0xFFFF, whose check value is 0x29B1.
    EXPECT_EQ(crc.AddString("123456789"), 0x29B1);
}

TEST(clsCRC, ValueConversionRoundsAndRejectsOutOfRange) {
    struct Case {
        double in;
        std::int32_t crc32Reads;  // ~register
    };
    // Halves go to the even neighbour, as the conversion to a 32-bit integer does.
    for (const Case& c : {Case{2.5, ~2}, Case{3.5, ~4}, Case{-0.5, ~0}, Case{-2147483648.0, 2147483647},
                          Case{2147483647.0, std::numeric_limits<std::int32_t>::min()}}) {
        clsCRC crc;
        // Worked: 2.5 becomes 2 and reads ~2 = -3; -2147483648.0 is the lowest int32 and reads
        // ~INT32_MIN = 2147483647.
        crc.Value(c.in);
        EXPECT_EQ(crc.Value(), c.crc32Reads) << c.in;
    }
    // 2147483647.5 rounds to the even 2147483648, one past the int32 maximum, so it fails just as
    // 2147483648.0 does; infinity and NaN fail too.
    for (const double bad :
         {2147483647.5, 2147483648.0, -2147483649.0, 1e300, std::numeric_limits<double>::infinity(), std::nan("")}) {
        clsCRC crc;
        const std::int32_t before = crc.AddString("x");
        // A rejected value raises kOverflow and leaves the register holding the result for "x".
        EXPECT_EQ(errorNumberOf([&] { crc.Value(bad); }), platform::kOverflow) << bad;
        EXPECT_EQ(crc.Value(), before);
    }
}

// Gives each test one fake program. channels is declared after t because it refers into t.program;
// declared first, it would read t before t is built.
class clsCRCFile : public ::testing::Test {
protected:
    fakes::TestProgram t;
    FileChannels& channels = t.program.channels;
};

TEST_F(clsCRCFile, EmptyFileGivesNoValueAndLeavesRegisters) {
    t.files.addFile("C:\\data\\empty.bin", "");
    clsCRC crc;
    const std::int32_t before = crc.AddString("abc");
    // An empty file yields no value rather than 0, and it does not touch the register.
    EXPECT_EQ(crc.CalculateFile(channels, "C:\\data\\empty.bin"), std::nullopt);
    EXPECT_EQ(crc.Value(), before);
    // freeFile() returning 1 shows that the channel opened for the file was given back.
    EXPECT_EQ(channels.freeFile(), 1);
}

TEST_F(clsCRCFile, FileGivesTheSameValueAsItsBytes) {
    std::mt19937 rng(5);
    std::string content((1u << 20) + 4321, '\0');  // longer than one read
    for (auto& ch : content) ch = static_cast<char>(rng());
    t.files.addFile("C:\\data\\big.bin", content);
    for (const int algorithm : {1, 0}) {
        clsCRC crc;
        crc.Algorithm(algorithm);
        crc.AddString("leftover");  // a calculation starts afresh
        const auto fromFile = crc.CalculateFile(channels, "C:\\data\\big.bin");
        clsCRC reference;
        reference.Algorithm(algorithm);
        ASSERT_TRUE(fromFile.has_value());
        EXPECT_EQ(*fromFile, reference.CalculateString(content));
        // Afterwards Value() reads the same as the returned result.
        EXPECT_EQ(crc.Value(), *fromFile);
    }
    EXPECT_EQ(channels.freeFile(), 1);
}

TEST_F(clsCRCFile, FailureToOpenGoesToTheCaller) {
    t.files.addFile("C:\\data\\locked.bin", "secret");
    t.files.makeUnreadable("C:\\data\\locked.bin");
    clsCRC crc;
    const std::int32_t before = crc.AddString("abc");
    // The missing path and the unreadable one fail with different numbers, and each is thrown to
    // the caller rather than turned into nullopt.
    EXPECT_EQ(errorNumberOf([&] { crc.CalculateFile(channels, "C:\\data\\missing.bin"); }), platform::kFileNotFound);
    EXPECT_EQ(errorNumberOf([&] { crc.CalculateFile(channels, "C:\\data\\locked.bin"); }), platform::kPermissionDenied);
    EXPECT_EQ(crc.Value(), before);
    EXPECT_EQ(channels.freeFile(), 1);
}

// A file whose second read fails, as a disk error part-way through would.
class FailingSecondRead : public platform::FileSystem {
public:
    std::unique_ptr<platform::File> open(const std::string&, platform::OpenMode) override {
        return std::make_unique<File>();
    }
    std::uint64_t fileLength(const std::string&) override { return kLength; }
    std::optional<std::vector<platform::DirEntry>> listFolder(const std::string&) override { return std::nullopt; }
    void replaceFile(const std::string&, std::string_view) override {}
    std::unique_ptr<platform::FileUpdateLock> lockForUpdate(const std::string&) override {
        throw platform::RuntimeError(platform::kPathFileAccessError, "not written here");
    }
    bool makePrivate(const std::string&) override { return false; }
    platform::NameCase nameCase() const override { return platform::NameCase::Ignored; }

private:
    // 3 MiB is longer than the 1 MiB + 4321 bytes that the test above calls longer than one read,
    // so CalculateFile must read again and so meets the failure.
    static constexpr std::uint64_t kLength = 3u << 20;
    struct File : platform::File {
        int reads = 0;
        // Fills the whole request on the first call and throws on every later one; reads counts
        // the calls over the file's life.
        std::size_t read(char* buffer, std::size_t size) override {
            if (++reads > 1) throw platform::RuntimeError(platform::kPathFileAccessError, "Path/File access error");
            std::fill_n(buffer, size, 'x');
            return size;
        }
        void write(std::string_view) override {}
        std::uint64_t length() override { return kLength; }
        void close() override {}
    };
};

TEST(clsCRCFileFailure, ReadFailingPartWayLeavesRegistersAndClosesTheChannel) {
    FailingSecondRead files;
    FileChannels channels(files);
    clsCRC crc;
    const std::int32_t before = crc.AddString("abc");
    // The error from the second read reaches the caller unchanged, the register keeps the result
    // for "abc", and the channel is closed despite the throw.
    EXPECT_EQ(errorNumberOf([&] { crc.CalculateFile(channels, "C:\\data\\bad.bin"); }), platform::kPathFileAccessError);
    EXPECT_EQ(crc.Value(), before);
    EXPECT_EQ(channels.freeFile(), 1);
}

}  // namespace
}  // namespace korvalen
