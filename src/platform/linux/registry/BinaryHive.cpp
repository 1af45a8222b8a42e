/*
 * Reads keys and values from a registry hive file kept open as a descriptor, fetching cells
 * through cells_ by their offsets. openFile and fromBytes both end in openDescriptor, which checks
 * the base block's signature, version word, checksum and first bin before accepting the root key's
 * offset. Keys are nk cells whose subkeys are found through lf, lh, li or ri lists and whose
 * values are vk cells listed by offset. Value data lies inline, in one cell or, when long, in
 * segments named by a db cell. Offsets and lengths read from the file are checked before use, and
 * damage yields nullopt.
 */
#include "platform/linux/registry/BinaryHive.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>
#include <unordered_set>
#include <utility>

#include "platform/linux/FileKind.h"
#include "platform/linux/registry/HiveText.h"

namespace korvalen::platform::hive {
namespace {

// Where the fields lie in a key's ("nk") and a value's ("vk") cell, counted from the cell's signature.
namespace nk {
constexpr std::size_t kFlags = 0x02;
constexpr std::size_t kSubkeyCount = 0x14;
constexpr std::size_t kSubkeyList = 0x1C;
constexpr std::size_t kValueCount = 0x24;
constexpr std::size_t kValueList = 0x28;
constexpr std::size_t kNameLength = 0x48;
constexpr std::size_t kName = 0x4C;
constexpr std::uint16_t kLatin1Name = 0x20;
}  // namespace nk
namespace vk {
constexpr std::size_t kNameLength = 0x02;
constexpr std::size_t kDataLength = 0x04;
constexpr std::size_t kData = 0x08;
constexpr std::size_t kType = 0x0C;
constexpr std::size_t kFlags = 0x10;
constexpr std::size_t kName = 0x14;
constexpr std::uint16_t kLatin1Name = 0x01;
constexpr std::uint32_t kDataInline = 0x80000000;
}  // namespace vk
// Data longer than this may be split into segments of this size, listed by a "db" cell.
constexpr std::size_t kSegment = 16344;

const char* const kNotAHive = "is not a registry hive (it lacks a hive's header)";
const char* const kDamagedHeader = "is damaged: its header or first blocks cannot be read";

// memcpy reads a field at any offset without an alignment requirement; the caller must make sure
// at plus the field's size lies inside the string.
std::uint16_t u16(const std::string& bytes, std::size_t at) {
    std::uint16_t v = 0;
    std::memcpy(&v, bytes.data() + at, sizeof v);
    return v;
}

std::uint32_t u32(const std::string& bytes, std::size_t at) {
    std::uint32_t v = 0;
    std::memcpy(&v, bytes.data() + at, sizeof v);
    return v;
}

// A name as stored: one Latin-1 byte per character, or UTF-16LE.
std::optional<std::u16string> storedName(const std::string& cell, std::size_t at, std::size_t length, bool latin1) {
    // A UTF-16 name with an odd byte count or one running past the cell is refused rather than
    // cut.
    if (at + length > cell.size() || (!latin1 && length % 2 != 0)) return std::nullopt;
    std::u16string out;
    if (latin1) {
        out.reserve(length);
        for (std::size_t i = 0; i < length; ++i) out.push_back(static_cast<unsigned char>(cell[at + i]));
    } else {
        out.reserve(length / 2);
        // Two bytes per character, so a stored length of 10 gives five characters.
        for (std::size_t i = 0; i < length; i += 2) out.push_back(u16(cell, at + i));
    }
    return out;
}

// Whether a hashed list's hint allows the key to have the name given in upper case: "lf" keeps a
// name's first four characters, "lh" a hash of it. Only names in ASCII are ruled out, where the
// writers' upper case is sure to be this one.
bool mayBeNamed(const std::string& kind, std::uint32_t hint, const std::u16string& upper) {
    for (const char16_t c : upper) {
        // Any character at or above 0x80 makes the hint inconclusive, so the key is kept as a
        // candidate.
        if (c >= 0x80) return true;
    }
    if (kind == "lh") {
        std::uint32_t hash = 0;
        // The same hash over the upper-case name: for "AB" it is 65 * 37 + 66 = 2471.
        for (const char16_t c : upper) hash = hash * 37 + c;
        return hash == hint;
    }
    for (std::size_t i = 0; i < 4; ++i) {
        // The hint's four bytes are compared one by one, folded with foldCase, against the name's
        // first four characters; a shorter name must be matched by zero bytes.
        const auto stored = static_cast<char16_t>(foldCase(static_cast<char16_t>((hint >> (8 * i)) & 0xFF)));
        const char16_t expected = i < upper.size() ? upper[i] : 0;
        if (stored != expected) return false;
    }
    return true;
}

// The XOR of the base block's first 127 words; writers store 1 for 0 and 0xFFFFFFFE for ~0.
bool checksumMatches(const std::string& base) {
    std::uint32_t x = 0;
    // 127 words of four bytes cover offsets 0 to 507; the stored sum sits at 508.
    for (std::size_t at = 0; at < 508; at += 4) x ^= u32(base, at);
    const std::uint32_t stored = u32(base, 508);
    return stored == x || (x == 0 && stored == 1) || (x == 0xFFFFFFFF && stored == 0xFFFFFFFE);
}

// Owns a descriptor and closes it on destruction unless release has handed it on; copying is
// deleted so it is closed once.
class Descriptor {
public:
    explicit Descriptor(int fd) : fd_(fd) {}
    ~Descriptor() {
        if (fd_ >= 0) ::close(fd_);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const { return fd_; }
    int release() { return std::exchange(fd_, -1); }

private:
    int fd_;
};

bool writeAll(int fd, const char* data, std::size_t size) {
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        // An interrupted write is retried, a short write continues from where it stopped, and a
        // zero return counts as failure so the loop cannot spin.
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

}  // namespace

BinaryHive::Opened BinaryHive::openFile(const std::filesystem::path& path) {
    const auto unreadable = [](int err) {
        return Opened{OpenStatus::Damaged, {}, std::string("cannot be read: ") + std::strerror(err)};
    };
    // Non-blocking, so a FIFO or a device at the hive's name is refused below instead of
    // waiting for a writer; for a regular file the flag changes nothing.
    Descriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    if (file.get() < 0) {
        // A missing file is Missing with no message, while a non-regular file below is Missing
        // with one naming its kind.
        if (errno == ENOENT || errno == ENOTDIR) return {OpenStatus::Missing, {}, {}};
        return unreadable(errno);
    }
    struct stat st {};
    if (::fstat(file.get(), &st) != 0) return unreadable(errno);
    if (!S_ISREG(st.st_mode)) {
        return {OpenStatus::Missing, {}, "is " + linux_env::fileKindName(st.st_mode) + ", not a hive file"};
    }
    if (static_cast<std::uint64_t>(st.st_size) > kMaxFileSize) {
        return {OpenStatus::Damaged, {}, "is larger than any registry hive can be (2 GiB)"};
    }
    // Ownership of the descriptor passes to openDescriptor; on every earlier return it is closed
    // here.
    return openDescriptor(file.release(), static_cast<std::uint64_t>(st.st_size));
}

BinaryHive::Opened BinaryHive::fromBytes(std::string_view bytes) {
    if (bytes.size() > kMaxFileSize) return {OpenStatus::Damaged, {}, {}};
    // The bytes are copied into an anonymous memory file so that they are read through the same
    // descriptor path as a hive on disk.
    Descriptor memory(::memfd_create("korvalen-hive", MFD_CLOEXEC));
    if (memory.get() < 0 || !writeAll(memory.get(), bytes.data(), bytes.size())) return {OpenStatus::Damaged, {}, {}};
    return openDescriptor(memory.release(), bytes.size());
}

BinaryHive::Opened BinaryHive::openDescriptor(int fd, std::uint64_t size) {
    // Anything after the base block may hold cells; a file cut short loses the keys past its end.
    const std::uint64_t cellsEnd = size > HiveCells::kFirstBin ? size - HiveCells::kFirstBin : 0;
    const std::uint32_t none = 0;
    auto hive = std::shared_ptr<BinaryHive>(new BinaryHive(fd, cellsEnd, none));
    // Only the base block and the first bin's four-byte signature are read here.
    std::string base(std::min<std::uint64_t>(size, HiveCells::kFirstBin + 4), '\0');
    if (!hive->cells_.read(0, base.size(), base.data())) {
        return {OpenStatus::Damaged, {}, std::string("cannot be read: ") + std::strerror(errno != 0 ? errno : EIO)};
    }
    // Needs the "regf" signature and the word 1 at offset 20; 24 bytes are the least these checks
    // read.
    if (base.size() < 24 || base.compare(0, 4, "regf") != 0 || u32(base, 20) != 1) {
        return {OpenStatus::Damaged, {}, kNotAHive};
    }
    // The base block and at least one bin of 4096 bytes.
    if (size < 2 * HiveCells::kFirstBin || !checksumMatches(base) ||
        base.compare(HiveCells::kFirstBin, 4, "hbin") != 0) {
        return {OpenStatus::Damaged, {}, kDamagedHeader};
    }
    // The root key's offset is the word at byte 36; it must point at an nk cell.
    hive->root_ = u32(base, 36);
    const auto root = hive->cells_.cellPrefix(hive->root_, 2);
    if (!root || *root != "nk") return {OpenStatus::Damaged, {}, kDamagedHeader};
    return {OpenStatus::Opened, std::move(hive), {}};
}

BinaryHive::Node BinaryHive::root() const { return root_; }

std::optional<std::string> BinaryHive::keyCell(Node node) const {
    auto cell = cells_.cell(static_cast<std::uint32_t>(node));
    // A cell shorter than the name's offset could not hold the fixed fields read from it, so it is
    // refused along with any other signature.
    if (!cell || cell->size() < nk::kName || cell->compare(0, 2, "nk") != 0) return std::nullopt;
    return cell;
}

std::optional<std::string> BinaryHive::valueCell(ValueRef value) const {
    auto cell = cells_.cell(static_cast<std::uint32_t>(value));
    if (!cell || cell->size() < vk::kName || cell->compare(0, 2, "vk") != 0) return std::nullopt;
    return cell;
}

bool BinaryHive::appendSubkeys(std::uint32_t list, bool nested, std::unordered_set<std::uint32_t>& seen,
                               std::vector<Node>& out, const std::u16string* wanted) const {
    // A damaged index may name one list twice or itself: each list is read once.
    if (!seen.insert(list).second) return false;
    const auto cell = cells_.cell(list);
    if (!cell || cell->size() < 4) return false;
    const std::string kind = cell->substr(0, 2);
    const std::size_t count = u16(*cell, 2);
    const bool hashed = kind == "lf" || kind == "lh";
    const bool index = kind == "ri";
    // An ri index is accepted only at the top; inside an index only leaf lists are read, so an
    // index cannot nest.
    if (!hashed && kind != "li" && !(index && !nested)) return false;
    // Hashed lists hold an offset and a four-byte hint per entry, li and ri lists only the offset;
    // for count 3 in an lh list the entries need 4 + 3 * 8 = 28 bytes.
    const std::size_t step = hashed ? 8 : 4;
    if (4 + count * step > cell->size()) return false;
    for (std::size_t i = 0; i < count; ++i) {
        const std::uint32_t entry = u32(*cell, 4 + i * step);
        if (index) {
            // A sub-list that fails adds nothing, and the other sub-lists are still read.
            appendSubkeys(entry, true, seen, out, wanted);
            continue;
        }
        if (wanted != nullptr && hashed && !mayBeNamed(kind, u32(*cell, 8 + i * step), *wanted)) continue;
        const auto signature = cells_.cellPrefix(entry, 2);
        // Entries not pointing at an nk cell are skipped rather than failing the list.
        if (signature && *signature == "nk") out.push_back(entry);
    }
    return true;
}

std::optional<std::vector<BinaryHive::Node>> BinaryHive::children(Node node) const {
    const auto key = keyCell(node);
    if (!key) return std::nullopt;
    std::vector<Node> out;
    // A key that claims no subkeys is not looked at further, whatever its list offset holds.
    if (u32(*key, nk::kSubkeyCount) == 0) return out;
    std::unordered_set<std::uint32_t> seen;
    if (!appendSubkeys(u32(*key, nk::kSubkeyList), false, seen, out)) return std::nullopt;
    return out;
}

// Outer nullopt means the key or its list cannot be read; an empty inner value means there is no
// subkey of that name.
std::optional<std::optional<BinaryHive::Node>> BinaryHive::child(Node node, std::u16string_view name) const {
    const auto key = keyCell(node);
    if (!key) return std::nullopt;
    if (u32(*key, nk::kSubkeyCount) == 0) return std::optional<Node>{};
    std::u16string upper(name);
    std::transform(upper.begin(), upper.end(), upper.begin(), foldCase);
    const auto find = [&](const std::u16string* hint) -> std::optional<std::optional<Node>> {
        std::vector<Node> candidates;
        std::unordered_set<std::uint32_t> seen;
        if (!appendSubkeys(u32(*key, nk::kSubkeyList), false, seen, candidates, hint)) return std::nullopt;
        for (const Node candidate : candidates) {
            const auto stored = keyName(candidate);
            // Hints only narrow the candidates; the stored name decides, compared without regard
            // to case.
            if (stored && equalsIgnoreCase(*stored, name)) return std::optional<Node>{candidate};
        }
        return std::optional<Node>{};
    };
    auto found = find(&upper);
    // A hint written wrong must not hide a key that is there: a miss is checked against every name.
    if (found && !*found) found = find(nullptr);
    return found;
}

std::optional<std::vector<BinaryHive::ValueRef>> BinaryHive::values(Node node) const {
    const auto key = keyCell(node);
    if (!key) return std::nullopt;
    std::vector<ValueRef> out;
    const std::uint64_t count = u32(*key, nk::kValueCount);
    if (count == 0) return out;
    // Refuses a count that could not fit in the hive before the list is read; count is 64-bit, so
    // count * 4 cannot overflow.
    if (count * 4 > cells_.cellsEnd()) return std::nullopt;
    const auto list = cells_.cellPrefix(u32(*key, nk::kValueList), count * 4);
    if (!list) return std::nullopt;
    for (std::size_t i = 0; i < count; ++i) {
        const std::uint32_t entry = u32(*list, i * 4);
        const auto signature = cells_.cellPrefix(entry, 2);
        if (signature && *signature == "vk") out.push_back(entry);
    }
    return out;
}

std::optional<std::u16string> BinaryHive::keyName(Node node) const {
    const auto key = keyCell(node);
    if (!key) return std::nullopt;
    return storedName(*key, nk::kName, u16(*key, nk::kNameLength), (u16(*key, nk::kFlags) & nk::kLatin1Name) != 0);
}

std::optional<std::u16string> BinaryHive::valueName(ValueRef value) const {
    const auto cell = valueCell(value);
    if (!cell) return std::nullopt;
    return storedName(*cell, vk::kName, u16(*cell, vk::kNameLength), (u16(*cell, vk::kFlags) & vk::kLatin1Name) != 0);
}

std::optional<std::pair<std::uint32_t, std::size_t>> BinaryHive::valueType(ValueRef value) const {
    const auto cell = valueCell(value);
    if (!cell) return std::nullopt;
    // The data length with the inline flag masked off, as value reads it.
    return std::pair{u32(*cell, vk::kType), std::size_t{u32(*cell, vk::kDataLength) & ~vk::kDataInline}};
}

std::optional<std::vector<std::uint8_t>> BinaryHive::bigData(const std::string& db, std::size_t length) const {
    const std::size_t segments = u16(db, 2);
    // Segments of 16344 bytes each must cover the length: two segments hold at most 32688 bytes.
    if (segments * kSegment < length) return std::nullopt;
    const auto list = cells_.cellPrefix(u32(db, 4), segments * 4);
    if (!list) return std::nullopt;
    std::vector<std::uint8_t> out;
    out.reserve(length);
    for (std::size_t i = 0; i < segments && out.size() < length; ++i) {
        // Every segment but the last is read whole; for 20000 bytes the second takes 20000 - 16344
        // = 3656.
        const std::size_t take = std::min(kSegment, length - out.size());
        const auto segment = cells_.cellPrefix(u32(*list, i * 4), take);
        if (!segment) return std::nullopt;
        out.insert(out.end(), segment->begin(), segment->end());
    }
    return out;
}

std::optional<Value> BinaryHive::value(ValueRef ref) const {
    const auto cell = valueCell(ref);
    if (!cell) return std::nullopt;
    auto name =
        storedName(*cell, vk::kName, u16(*cell, vk::kNameLength), (u16(*cell, vk::kFlags) & vk::kLatin1Name) != 0);
    if (!name) return std::nullopt;
    Value v;
    v.name = std::move(*name);
    v.type = u32(*cell, vk::kType);
    const std::uint32_t stored = u32(*cell, vk::kDataLength);
    const std::size_t length = stored & ~vk::kDataInline;
    if ((stored & vk::kDataInline) != 0) {
        // Up to four bytes are kept in the offset field itself.
        if (length > 4) return std::nullopt;
        // With the top bit set, a length of 3 takes the three bytes from offset 8 of the cell;
        // valueCell guarantees the cell reaches past them.
        v.data.assign(cell->begin() + vk::kData, cell->begin() + static_cast<std::ptrdiff_t>(vk::kData + length));
        return v;
    }
    // Empty data needs no cell.
    if (length == 0) return v;
    // Longer than the whole hive: damaged, and refused before anything is allocated for it.
    if (length > cells_.cellsEnd()) return std::nullopt;
    const std::uint32_t at = u32(*cell, vk::kData);
    // Only data over one segment's size can be split; it counts as split when the cell at the
    // offset starts with "db" and is itself shorter than the data.
    if (length > kSegment) {
        const auto head = cells_.cellPrefix(at, 8);
        if (head && head->compare(0, 2, "db") == 0) {
            const auto whole = cells_.cell(at);
            if (whole && whole->size() < length) {
                auto data = bigData(*whole, length);
                if (!data) return std::nullopt;
                v.data = std::move(*data);
                return v;
            }
        }
    }
    // Otherwise the data is read as the first length bytes of the cell at the offset.
    const auto data = cells_.cellPrefix(at, length);
    if (!data) return std::nullopt;
    v.data.assign(data->begin(), data->end());
    return v;
}

}  // namespace korvalen::platform::hive
