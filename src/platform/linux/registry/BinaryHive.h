#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "platform/linux/registry/HiveCells.h"
#include "platform/linux/registry/HiveParser.h"

// One binary registry hive file (the "regf" format). Only its base block is read when it opens;
// keys, lists and values are read when asked for, through HiveCells (pread, never a mapping, so a
// failing or vanishing disk gives read errors, never a bus error). The file stays open: a file
// replaced under its name keeps being read as it was opened.
namespace korvalen::platform::hive {

class BinaryHive {
public:
    using Node = std::size_t;
    using ValueRef = std::size_t;

    enum class OpenStatus { Opened, Missing, Damaged };

    struct Opened {
        OpenStatus status = OpenStatus::Missing;
        std::shared_ptr<const BinaryHive> hive;  // set when Opened
        // What is wrong with the file, for a message after its path ("is a FIFO, not a file");
        // empty when it opened or simply does not exist.
        std::string problem;
    };

    // A hive larger than this is damaged: Windows does not load one either.
    static constexpr std::uint64_t kMaxFileSize = std::uint64_t{2} << 30;

    // Opens the file (read-only, never written) and checks its base block; Missing when it does not exist or is not
    // a regular file, Damaged when it cannot be read or is not a hive, either with its problem.
    static Opened openFile(const std::filesystem::path& path);
    static Opened fromBytes(std::string_view bytes);

    BinaryHive(const BinaryHive&) = delete;
    BinaryHive& operator=(const BinaryHive&) = delete;

    Node root() const;
    // nullopt when the key's lists cannot be read. A damaged entry inside a list is left out.
    std::optional<std::vector<Node>> children(Node node) const;
    std::optional<std::vector<ValueRef>> values(Node node) const;
    // The subkey named `name` (letter case aside), nullopt when the key's lists cannot be read and an
    // empty Node when none is so named: what children() and keyName() would find, without reading
    // every subkey where the lists carry hints of the names.
    std::optional<std::optional<Node>> child(Node node, std::u16string_view name) const;
    // Names as stored, nullopt when damaged.
    std::optional<std::u16string> keyName(Node node) const;
    std::optional<std::u16string> valueName(ValueRef value) const;
    // The type and the size of the data as stored, without reading the data.
    std::optional<std::pair<std::uint32_t, std::size_t>> valueType(ValueRef value) const;
    // Name, type and data (strings as UTF-16LE, as stored).
    std::optional<Value> value(ValueRef ref) const;

private:
    BinaryHive(int fd, std::uint64_t cellsEnd, std::uint32_t root) : cells_(fd, cellsEnd), root_(root) {}
    // Takes the descriptor of a regular file of `size` bytes.
    static Opened openDescriptor(int fd, std::uint64_t size);
    std::optional<std::string> keyCell(Node node) const;
    std::optional<std::string> valueCell(ValueRef value) const;
    // The keys of one subkey list cell (lf, lh, li, or ri over those); false when it is not one.
    // With `wanted`, entries whose hint tells another name are left out.
    bool appendSubkeys(std::uint32_t list, bool nested, std::unordered_set<std::uint32_t>& seen, std::vector<Node>& out,
                       const std::u16string* wanted = nullptr) const;
    std::optional<std::vector<std::uint8_t>> bigData(const std::string& db, std::size_t length) const;

    HiveCells cells_;
    std::uint32_t root_;
};

}  // namespace korvalen::platform::hive
