/*
 * Answers registry reads from the environment's two text hives. Every call resolves its HKEY
 * through lookup(). The two predefined roots go through current(), which re-parses a file only
 * when its identity has changed, and other handles come from the handle table. A reparse swaps in
 * a new shared Hive, while open handles keep the one they were opened on. RegOpenKeyExA walk()s
 * the split path one key at a time, and followLink() chases symbolic-link keys into the machine
 * hive under a single hop budget for the whole open.
 */
#include "platform/linux/registry/HiveRegistry.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <limits>
#include <new>

#include "platform/linux/registry/RegistryData.h"

namespace korvalen::platform::hive {
namespace {

// Windows gives up on chains of symbolic links well before this.
constexpr int kMaxLinkHops = 16;

// The whole file in one buffer the hive then keeps. Read rather than mapped: a file cut short
// while mapped would end the program with a bus error. Sized from fstat, grown if the file grows.
std::optional<HiveBytes> readWhole(int fd, std::size_t expectedSize) {
    HiveBytes bytes;
    // The spare byte past the fstat size lets a file of exactly that size end with a read of 0
    // without a grow. For example, size 100 gives 101 bytes, filled to 100, then EOF. A file that
    // grew to 150 fills all 101, the buffer doubles to 202, and the final resize trims it to 150.
    bytes.resize(expectedSize + 1);
    std::size_t size = 0;
    while (true) {
        if (size == bytes.size()) bytes.resize(bytes.size() * 2);
        const ssize_t n = ::read(fd, bytes.data() + size, bytes.size() - size);
        if (n == 0) break;
        if (n < 0) {
            // A read interrupted by a signal is retried; any other error discards everything read
            // so far.
            if (errno == EINTR) continue;
            return std::nullopt;
        }
        size += static_cast<std::size_t>(n);
    }
    bytes.resize(size);
    return bytes;
}

}  // namespace

// Only the paths are set here; nothing is read until current() first runs for a root.
HiveRegistry::HiveRegistry(const std::filesystem::path& prefix) {
    machine_.path = prefix / "system.reg";
    user_.path = prefix / "user.reg";
}

std::shared_ptr<const Hive> HiveRegistry::current(HiveFile& file) {
    const FileIdentity now = identityAt(file.path);
    // A cached hive is reused only if one exists and the recorded identity equals the one now at
    // the path. The first call has no hive, so it always reaches the read.
    if (file.hive && file.identity == now) return file.hive;

    // The identity recorded is the one of the file actually read, so a change while reading is
    // seen at the next check.
    FileIdentity read{};
    // Starts empty and stays empty when the file cannot be opened, is not a regular file, or fails
    // to read, so such a root is a hive without keys. Replacing the cached shared_ptr leaves the
    // old Hive alive for handles that copied it.
    auto hive = std::make_shared<Hive>();
    // Non-blocking, so a FIFO or a device at the hive's name is refused below instead of
    // waiting for a writer; for a regular file the flag changes nothing.
    const int fd = ::open(file.path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd >= 0) {
        struct stat opened {};
        if (::fstat(fd, &opened) == 0 && S_ISREG(opened.st_mode)) {
            read = identityOf(opened);
            // The try covers reading and parsing alike: a bad_alloc from either leaves an empty
            // hive instead of escaping the call.
            try {
                if (auto content = readWhole(fd, static_cast<std::size_t>(opened.st_size))) {
                    *hive = parseHive(std::move(*content));
                    ++parseCount_;
                }
            } catch (const std::bad_alloc&) {
                *hive = Hive();
            }
        }
        ::close(fd);
    }
    file.identity = read;
    file.hive = std::move(hive);
    return file.hive;
}

std::optional<HiveRegistry::OpenKey> HiveRegistry::lookup(HKEY key) {
    // The predefined roots have no table entry: each use re-checks its file, so it sees the latest
    // parse, and always gets KEY_READ.
    if (key == HKEY_LOCAL_MACHINE) return OpenKey{{current(machine_), Hive::kRoot}, KEY_READ};
    if (key == HKEY_CURRENT_USER) return OpenKey{{current(user_), Hive::kRoot}, KEY_READ};
    return handles_.find(key);
}

long HiveRegistry::followLink(Location& at, int& hops) {
    // hops is shared by the caller's whole walk and by the nested walks started here, so the limit
    // bounds every link step of one open, not each chain separately.
    while (at.hive->isLink(at.key)) {
        if (++hops > kMaxLinkHops) return ERROR_FILE_NOT_FOUND;
        const auto position = at.hive->findValue(at.key, u"SymbolicLinkValue");
        if (!position) return ERROR_FILE_NOT_FOUND;
        const Value target = at.hive->value(at.key, *position);
        if (target.type != REG_LINK) return ERROR_FILE_NOT_FOUND;
        // REG_LINK data is decoded as little-endian UTF-16; an odd final byte is ignored and
        // trailing NULs are stripped.
        std::u16string path(target.data.size() / 2, u'\0');
        for (std::size_t k = 0; k < path.size(); ++k) {
            path[k] = static_cast<char16_t>(target.data[2 * k] | (target.data[2 * k + 1] << 8));
        }
        while (!path.empty() && path.back() == u'\0') path.pop_back();
        // Only targets inside the machine hive can be reached from here.
        constexpr std::u16string_view kMachine = u"\\Registry\\Machine";
        // The target must start with \Registry\Machine in any case and go on only with a
        // backslash. \registry\machine\Software\X walks the rest from the machine root, while
        // \Registry\MachineX fails.
        if (path.size() < kMachine.size() ||
            !equalsIgnoreCase(std::u16string_view(path).substr(0, kMachine.size()), kMachine) ||
            (path.size() > kMachine.size() && path[kMachine.size()] != u'\\')) {
            return ERROR_FILE_NOT_FOUND;
        }
        Location next{current(machine_), Hive::kRoot};
        // Links inside the target, including its last key, are followed; at changes only if the
        // whole target resolves.
        const long rc = walk(next, splitKeyPath(std::u16string_view(path).substr(kMachine.size())), false, hops);
        if (rc != ERROR_SUCCESS) return rc;
        at = std::move(next);
    }
    return ERROR_SUCCESS;
}

long HiveRegistry::walk(Location& at, const std::vector<std::u16string>& parts, bool openLinkItself, int& hops) {
    // An empty path leaves at unchanged and follows no link at the starting key.
    for (std::size_t k = 0; k < parts.size(); ++k) {
        const auto child = at.hive->findSubkey(at.key, parts[k]);
        if (!child) return ERROR_FILE_NOT_FOUND;
        at.key = *child;
        const bool last = k + 1 == parts.size();
        // REG_OPTION_OPEN_LINK opens only the final key as the link itself; links on earlier
        // components are still followed.
        if (last && openLinkItself) break;
        if (const long rc = followLink(at, hops); rc != ERROR_SUCCESS) return rc;
    }
    return ERROR_SUCCESS;
}

long HiveRegistry::RegOpenKeyExA(HKEY root, const std::string& subKey, std::uint32_t options, std::uint32_t samDesired,
                                 HKEY* result) {
    if (result == nullptr) return ERROR_INVALID_PARAMETER;
    *result = 0;
    // result was cleared just before, so every failure from here on leaves it 0.
    auto parent = lookup(root);
    if (!parent) return ERROR_INVALID_HANDLE;
    Location at = parent->at;
    int hops = 0;
    const std::string path = viewedPath(root, subKey, samDesired);
    // The key is resolved before rights are checked, so a missing key reports ERROR_FILE_NOT_FOUND
    // whatever samDesired asks.
    if (const long rc = walk(at, splitKeyPath(fromAnsi(path)), (options & REG_OPTION_OPEN_LINK) != 0, hops);
        rc != ERROR_SUCCESS) {
        return rc;
    }
    // The environment's registry is never written from here, so only reading can be granted.
    const auto rights = grantedReadRights(samDesired);
    if (!rights) return ERROR_ACCESS_DENIED;
    const std::uint32_t granted = *rights;

    *result = handles_.add(OpenKey{std::move(at), granted});
    return ERROR_SUCCESS;
}

long HiveRegistry::RegEnumValueA(HKEY key, std::uint32_t index, char* name, std::uint32_t* nameLength,
                                 std::uint32_t* type, std::uint8_t* data, std::uint32_t* dataLength) {
    const auto open = lookup(key);
    if (!open) return ERROR_INVALID_HANDLE;
    // Access is tested before the pointers, so a handle without KEY_QUERY_VALUE gets
    // ERROR_ACCESS_DENIED even with null buffers.
    if ((open->access & KEY_QUERY_VALUE) == 0) return ERROR_ACCESS_DENIED;
    if (name == nullptr || nameLength == nullptr || (data != nullptr && dataLength == nullptr)) {
        return ERROR_INVALID_PARAMETER;
    }
    const Hive& hive = *open->at.hive;
    if (index >= hive.valueCount(open->at.key)) return ERROR_NO_MORE_ITEMS;
    // Listings of names alone (no dataLength) never pay for decoding the data.
    if (dataLength == nullptr) {
        const std::string ansiName = toAnsi(hive.valueName(open->at.key, index));
        // On input *nameLength counts the terminator. On success it returns the length without it,
        // and on ERROR_MORE_DATA the size with it. For "Path", 4 gives ERROR_MORE_DATA and 5,
        // while 5 copies the name and returns 4.
        if (ansiName.size() >= *nameLength) {
            *nameLength = clampSize(ansiName.size() + 1);
            return ERROR_MORE_DATA;
        }
        std::memcpy(name, ansiName.data(), ansiName.size());
        name[ansiName.size()] = '\0';
        *nameLength = clampSize(ansiName.size());
        if (type != nullptr) *type = hive.valueType(open->at.key, index);
        return ERROR_SUCCESS;
    }
    const Value v = hive.value(open->at.key, index);
    const std::string ansiName = toAnsi(v.name);
    // A short name buffer also reports the data size needed, so one retry can size both buffers;
    // nothing is copied.
    if (ansiName.size() >= *nameLength) {
        *nameLength = clampSize(ansiName.size() + 1);
        *dataLength = clampSize(ansiDataSize(v));
        return ERROR_MORE_DATA;
    }
    std::memcpy(name, ansiName.data(), ansiName.size());
    name[ansiName.size()] = '\0';
    *nameLength = clampSize(ansiName.size());
    if (type != nullptr) *type = v.type;
    return deliverData(v, data, dataLength);
}

long HiveRegistry::RegEnumKeyA(HKEY key, std::uint32_t index, char* name, std::uint32_t nameLength) {
    const auto open = lookup(key);
    if (!open) return ERROR_INVALID_HANDLE;
    if ((open->access & KEY_ENUMERATE_SUB_KEYS) == 0) return ERROR_ACCESS_DENIED;
    if (name == nullptr) return ERROR_INVALID_PARAMETER;
    const auto subkeys = open->at.hive->subkeys(open->at.key);
    if (index >= subkeys.size()) return ERROR_NO_MORE_ITEMS;
    const std::string ansiName = toAnsi(open->at.hive->keyName(subkeys[index]));
    // nameLength is taken by value, so a short buffer gets ERROR_MORE_DATA with no size reported;
    // it must exceed the name length to hold the terminator.
    if (ansiName.size() >= nameLength) return ERROR_MORE_DATA;
    std::memcpy(name, ansiName.data(), ansiName.size());
    name[ansiName.size()] = '\0';
    return ERROR_SUCCESS;
}

long HiveRegistry::RegQueryValueExA(HKEY key, const std::string& valueName, std::uint32_t* type, std::uint8_t* data,
                                    std::uint32_t* dataLength) {
    const auto open = lookup(key);
    if (!open) return ERROR_INVALID_HANDLE;
    if ((open->access & KEY_QUERY_VALUE) == 0) return ERROR_ACCESS_DENIED;
    if (data != nullptr && dataLength == nullptr) return ERROR_INVALID_PARAMETER;
    const auto position = open->at.hive->findValue(open->at.key, fromAnsi(valueName));
    if (!position) return ERROR_FILE_NOT_FOUND;
    const Value v = open->at.hive->value(open->at.key, *position);
    if (type != nullptr) *type = v.type;
    // Without dataLength only the type is reported.
    if (dataLength == nullptr) return ERROR_SUCCESS;
    return deliverData(v, data, dataLength);
}

long HiveRegistry::RegCloseKey(HKEY key) {
    // The predefined roots own no table entry, so closing them always succeeds and changes
    // nothing.
    if (key == HKEY_LOCAL_MACHINE || key == HKEY_CURRENT_USER) return ERROR_SUCCESS;
    return handles_.close(key) ? ERROR_SUCCESS : ERROR_INVALID_HANDLE;
}

}  // namespace korvalen::platform::hive
