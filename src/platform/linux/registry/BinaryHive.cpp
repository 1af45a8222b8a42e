#include "platform/linux/registry/BinaryHive.h"

#include <fcntl.h>
#include <hivex.h>
#include <sys/mman.h>
#include <sys/sendfile.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/linux/FileKind.h"
#include "text/Utf8.h"

namespace korvalen::platform::hive {
namespace {

hive_h* h(void* handle) { return static_cast<hive_h*>(handle); }

// A hive holds any 32-bit type number, most of them outside the library's enumeration: the type is
// received as raw bytes, never as a value of that enumeration.
static_assert(sizeof(hive_type) == sizeof(std::uint32_t));
struct RawType {
    alignas(hive_type) unsigned char bytes[sizeof(hive_type)] = {};
    hive_type* out() { return reinterpret_cast<hive_type*>(bytes); }
    std::uint32_t value() const {
        std::uint32_t v = 0;
        std::memcpy(&v, bytes, sizeof v);
        return v;
    }
};

// The library hands out malloc'd memory; this returns it whatever path the caller takes.
struct Freed {
    void* p;
    ~Freed() { std::free(p); }
};

class Descriptor {
public:
    explicit Descriptor(int fd) : fd_(fd) {}
    ~Descriptor() {
        if (fd_ >= 0) ::close(fd_);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const { return fd_; }

private:
    int fd_;
};

int newMemoryFile() { return ::memfd_create("korvalen-hive", MFD_CLOEXEC); }

bool writeAll(int fd, const char* data, std::size_t size) {
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

}  // namespace

std::optional<std::u16string> utf8ToUtf16(std::string_view utf8) {
    std::u16string out;
    out.reserve(utf8.size());
    for (std::size_t i = 0; i < utf8.size();) {
        const auto cp = text::decodeUtf8(utf8, i);
        if (!cp) return std::nullopt;
        if (*cp >= 0x10000) {
            const char32_t v = *cp - 0x10000;
            out.push_back(static_cast<char16_t>(0xD800 + (v >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + (v & 0x3FF)));
        } else {
            out.push_back(static_cast<char16_t>(*cp));
        }
    }
    return out;
}

BinaryHive::Opened BinaryHive::openFile(const std::filesystem::path& path) {
    const auto unreadable = [](int err) {
        return Opened{OpenStatus::Damaged, {}, std::string("cannot be read: ") + std::strerror(err)};
    };
    // Non-blocking, so a FIFO or a device at the hive's name is refused below instead of
    // waiting for a writer; for a regular file the flag changes nothing.
    const Descriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    if (file.get() < 0) {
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

    const Descriptor memory(newMemoryFile());
    if (memory.get() < 0) return unreadable(errno);
    // The kernel copies without a user-space buffer; a file that grows meanwhile is cut at the limit.
    std::uint64_t copied = 0;
    while (copied <= kMaxFileSize) {
        const ssize_t n = ::sendfile(memory.get(), file.get(), nullptr, 1 << 24);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return unreadable(errno);
        if (n == 0) break;
        copied += static_cast<std::uint64_t>(n);
    }
    if (copied > kMaxFileSize) return {OpenStatus::Damaged, {}, "is larger than any registry hive can be (2 GiB)"};
    return openDescriptor(memory.get());
}

BinaryHive::Opened BinaryHive::fromBytes(std::string_view bytes) {
    if (bytes.size() > kMaxFileSize) return {OpenStatus::Damaged, {}, {}};
    const Descriptor memory(newMemoryFile());
    if (memory.get() < 0 || !writeAll(memory.get(), bytes.data(), bytes.size())) return {OpenStatus::Damaged, {}, {}};
    return openDescriptor(memory.get());
}

BinaryHive::Opened BinaryHive::openDescriptor(int memoryFile) {
    // The library opens by name; the descriptor's own name in /proc reaches the memory copy. Lenient
    // mode skips damaged blocks and list entries instead of refusing the whole hive.
    const std::string name = "/proc/self/fd/" + std::to_string(memoryFile);
    errno = 0;
    hive_h* opened = hivex_open(name.c_str(), HIVEX_OPEN_UNSAFE);
    if (opened == nullptr) {
        return {OpenStatus::Damaged,
                {},
                errno == ENOTSUP ? "is not a registry hive (it lacks a hive's header)"
                                 : "is damaged: its header or first blocks cannot be read"};
    }
    return {OpenStatus::Opened, std::shared_ptr<const BinaryHive>(new BinaryHive(opened)), {}};
}

BinaryHive::~BinaryHive() { hivex_close(h(handle_)); }

BinaryHive::Node BinaryHive::root() const { return hivex_root(h(handle_)); }

std::optional<std::vector<BinaryHive::Node>> BinaryHive::children(Node node) const {
    hive_node_h* list = hivex_node_children(h(handle_), node);
    if (list == nullptr) return std::nullopt;
    const Freed freed{list};
    std::vector<Node> out;
    for (hive_node_h* p = list; *p != 0; ++p) out.push_back(*p);
    return out;
}

std::optional<std::vector<BinaryHive::ValueRef>> BinaryHive::values(Node node) const {
    hive_value_h* list = hivex_node_values(h(handle_), node);
    if (list == nullptr) return std::nullopt;
    const Freed freed{list};
    std::vector<ValueRef> out;
    for (hive_value_h* p = list; *p != 0; ++p) out.push_back(*p);
    return out;
}

std::optional<std::u16string> BinaryHive::keyName(Node node) const {
    char* name = hivex_node_name(h(handle_), node);
    if (name == nullptr) return std::nullopt;
    const Freed freed{name};
    return utf8ToUtf16(name);
}

std::optional<std::u16string> BinaryHive::valueName(ValueRef value) const {
    char* name = hivex_value_key(h(handle_), value);
    if (name == nullptr) return std::nullopt;
    const Freed freed{name};
    return utf8ToUtf16(name);
}

std::optional<std::pair<std::uint32_t, std::size_t>> BinaryHive::valueType(ValueRef value) const {
    RawType type;
    std::size_t length = 0;
    if (hivex_value_type(h(handle_), value, type.out(), &length) != 0) return std::nullopt;
    return std::pair{type.value(), length};
}

std::optional<Value> BinaryHive::value(ValueRef ref) const {
    auto name = valueName(ref);
    if (!name) return std::nullopt;
    RawType type;
    std::size_t length = 0;
    char* data = hivex_value_value(h(handle_), ref, type.out(), &length);
    if (data == nullptr) return std::nullopt;
    const Freed freed{data};
    Value v;
    v.name = std::move(*name);
    v.type = type.value();
    v.data.assign(reinterpret_cast<const std::uint8_t*>(data), reinterpret_cast<const std::uint8_t*>(data) + length);
    return v;
}

}  // namespace korvalen::platform::hive
