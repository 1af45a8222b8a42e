#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/Registry.h"
#include "platform/linux/registry/HiveParser.h"

struct stat;

// What every registry over hive files shares: the buffer rules, so that each hands out data alike,
// how a hive file is known to have changed, and how handles are handed out.
namespace korvalen::platform::hive {

// What tells one state of a hive file from another: a file changed, or another put in its place,
// is read again.
struct FileIdentity {
    bool exists = false;
    std::uint64_t size = 0;
    std::int64_t modifiedNs = 0;
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    bool operator==(const FileIdentity&) const = default;
};

FileIdentity identityOf(const struct stat& st);
// The identity of what stands at `path` now; nothing there (or an empty path) is one that does not exist.
FileIdentity identityAt(const std::filesystem::path& path);

// The keys a registry has opened, by the handles it handed out. A handle stays clear of 0 and of the
// predefined keys' range, and is never one still open.
template <typename Key>
class HandleTable {
public:
    HKEY add(Key key) {
        while (true) {
            if (next_ < kFirst || next_ >= kEnd) next_ = kFirst;
            if (!keys_.contains(next_)) break;
            next_ += 4;
        }
        const HKEY handle = next_;
        next_ += 4;
        keys_.emplace(handle, std::move(key));
        return handle;
    }
    std::optional<Key> find(HKEY handle) const {
        const auto it = keys_.find(handle);
        if (it == keys_.end()) return std::nullopt;
        return it->second;
    }
    bool close(HKEY handle) { return keys_.erase(handle) == 1; }
    std::size_t size() const { return keys_.size(); }

private:
    static constexpr HKEY kFirst = 0x1000;
    static constexpr HKEY kEnd = 0x7FFFF000u;
    std::unordered_map<HKEY, Key> keys_;
    HKEY next_ = kFirst;
};

// Rights a read-only registry can grant; anything else asks to change it.
constexpr std::uint32_t kReadableRights = KEY_READ | KEY_WOW64_64KEY | KEY_WOW64_32KEY | MAXIMUM_ALLOWED | GENERIC_READ;

// The rights granted for `samDesired`, nullopt when it asks for more than reading.
inline std::optional<std::uint32_t> grantedReadRights(std::uint32_t samDesired) {
    if ((samDesired & ~kReadableRights) != 0) return std::nullopt;
    return (samDesired & (MAXIMUM_ALLOWED | GENERIC_READ)) != 0 ? KEY_READ : samDesired & KEY_READ;
}

std::uint32_t clampSize(std::size_t n);

// The key a 32-bit program reaches: KEY_WOW64_32KEY on HKEY_LOCAL_MACHINE\Software\... leads, as on
// a 64-bit Windows, to HKEY_LOCAL_MACHINE\Software\Wow6432Node\...; KEY_WOW64_64KEY is the
// registry's own view. Other roots and keys are the same in both views.
std::string viewedPath(HKEY root, const std::string& subKey, std::uint32_t samDesired);

// A key path split at its backslashes; empty components (a doubled or trailing backslash) are
// passed over, as Windows does.
std::vector<std::u16string> splitKeyPath(std::u16string_view path);

// The size of a value's data as the "A" calls hand it out: strings in Windows-1252, everything
// else as stored.
std::size_t ansiDataSize(const Value& v);

// Hands a value's data out with the buffer rules of the calls: no buffer, only the size; a buffer
// too small, the size needed and ERROR_MORE_DATA. Strings are converted straight into the buffer,
// and only once it is known to be large enough.
long deliverData(const Value& v, std::uint8_t* data, std::uint32_t* dataLength);

}  // namespace korvalen::platform::hive
