#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/linux/registry/HiveParser.h"

// One binary registry hive file (the "regf" format), read through libhivex. The file is copied
// into memory first: the library maps what it opens, and a mapped file on a failing or vanishing
// disk would end the program with a bus error where a read only fails.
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

    // Reads the file (opened read-only, never written); Missing when it does not exist or is not
    // a regular file, Damaged when it cannot be read or is not a hive, either with its problem.
    static Opened openFile(const std::filesystem::path& path);
    static Opened fromBytes(std::string_view bytes);

    ~BinaryHive();
    BinaryHive(const BinaryHive&) = delete;
    BinaryHive& operator=(const BinaryHive&) = delete;

    Node root() const;
    // nullopt when the key's lists cannot be read. A damaged entry inside a list is left out.
    std::optional<std::vector<Node>> children(Node node) const;
    std::optional<std::vector<ValueRef>> values(Node node) const;
    // Names as stored, nullopt when damaged.
    std::optional<std::u16string> keyName(Node node) const;
    std::optional<std::u16string> valueName(ValueRef value) const;
    // The type and the size of the data as stored, without reading the data.
    std::optional<std::pair<std::uint32_t, std::size_t>> valueType(ValueRef value) const;
    // Name, type and data (strings as UTF-16LE, as stored).
    std::optional<Value> value(ValueRef ref) const;

private:
    explicit BinaryHive(void* handle) : handle_(handle) {}
    static Opened openDescriptor(int memoryFile);

    void* handle_;
};

// UTF-8 as the library hands names out, as UTF-16 code units; nullopt when malformed.
std::optional<std::u16string> utf8ToUtf16(std::string_view utf8);

}  // namespace korvalen::platform::hive
