/*
 * Helpers shared by the hive-backed registries: file identity taken from stat, key-path splitting,
 * the 32-bit view's path rewrite, and handing value data out to callers' buffers. deliverData
 * sizes strings with ansiStringSize and, once the buffer is known to hold that many bytes, fills
 * it with writeAnsiString, so the two must keep the same counting.
 */
#include "platform/linux/registry/RegistryData.h"

#include <sys/stat.h>

#include <cstring>
#include <limits>

#include "platform/linux/registry/HiveText.h"

namespace korvalen::platform::hive {
namespace {

bool isStringType(std::uint32_t type) { return type == REG_SZ || type == REG_EXPAND_SZ || type == REG_MULTI_SZ; }

}  // namespace

FileIdentity identityOf(const struct stat& st) {
    FileIdentity id;
    id.exists = true;
    id.size = static_cast<std::uint64_t>(st.st_size);
    // Seconds and nanoseconds in one count, e.g. 2 s and 500 ns give 2000000500.
    id.modifiedNs = static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    id.device = static_cast<std::uint64_t>(st.st_dev);
    id.inode = static_cast<std::uint64_t>(st.st_ino);
    return id;
}

FileIdentity identityAt(const std::filesystem::path& path) {
    struct stat st {};
    // A failed stat and an empty path both give the default identity, whose exists is false.
    if (path.empty() || ::stat(path.c_str(), &st) != 0) return {};
    return identityOf(st);
}

std::uint32_t clampSize(std::size_t n) {
    return n > std::numeric_limits<std::uint32_t>::max() ? std::numeric_limits<std::uint32_t>::max()
                                                         : static_cast<std::uint32_t>(n);
}

std::vector<std::u16string> splitKeyPath(std::u16string_view path) {
    std::vector<std::u16string> parts;
    std::size_t start = 0;
    while (start <= path.size()) {
        std::size_t sep = path.find(u'\\', start);
        if (sep == std::u16string_view::npos) sep = path.size();
        if (sep > start) parts.emplace_back(path.substr(start, sep - start));
        start = sep + 1;
    }
    return parts;
}

std::size_t ansiDataSize(const Value& v) { return isStringType(v.type) ? ansiStringSize(v.data) : v.data.size(); }

long deliverData(const Value& v, std::uint8_t* data, std::uint32_t* dataLength) {
    const std::size_t size = ansiDataSize(v);
    // *dataLength is read here and written on every path, so it must not be null; a buffer too
    // small is left untouched.
    if (data != nullptr && size > *dataLength) {
        *dataLength = clampSize(size);
        return ERROR_MORE_DATA;
    }
    if (data != nullptr && isStringType(v.type)) {
        writeAnsiString(v.data, data);
    } else if (data != nullptr && size > 0) {
        std::memcpy(data, v.data.data(), size);
    }
    *dataLength = clampSize(size);
    return ERROR_SUCCESS;
}

std::string viewedPath(HKEY root, const std::string& subKey, std::uint32_t samDesired) {
    if ((samDesired & KEY_WOW64_32KEY) == 0 || root != HKEY_LOCAL_MACHINE) return subKey;
    const auto parts = splitKeyPath(fromAnsi(subKey));
    // Matched case-insensitively, so software\Acme is rewritten to Software\Wow6432Node\Acme; a
    // key already under Wow6432Node is returned as given.
    if (parts.empty() || !equalsIgnoreCase(parts[0], u"Software")) return subKey;
    if (parts.size() > 1 && equalsIgnoreCase(parts[1], u"Wow6432Node")) return subKey;
    std::string path = "Software\\Wow6432Node";
    for (std::size_t k = 1; k < parts.size(); ++k) path += "\\" + toAnsi(parts[k]);
    return path;
}

}  // namespace korvalen::platform::hive
