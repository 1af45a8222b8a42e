/*
 * Parses a Windows shell link held in memory into its target, working directory and arguments.
 * ReadShellLink wraps the bytes in a Span and calls readLink, which walks the header, ID list,
 * LinkInfo, StringData and extra data blocks in file order, moving one offset through them. Any
 * check that fails throws a Damage naming the part at fault; ReadShellLink catches it and returns
 * nullopt with that reason. The target comes from the first non-empty of four sources: the
 * LinkInfo path, an environment block, the relative path, and the ID list path.
 */
#include "autostart/ShellLink.h"

#include <array>
#include <cstdint>
#include <vector>

#include "text/Utf16.h"

namespace korvalen::autostart {
namespace {

// The header's size field must hold this value. The ID list, or whatever section comes next,
// starts right after the header.
constexpr std::uint32_t kHeaderSize = 0x4C;
// 00021401-0000-0000-C000-000000000046 as the file stores it.
constexpr std::array<unsigned char, 16> kLinkClsid = {0x01, 0x14, 0x02, 0x00, 0x00, 0x00, 0x00, 0x00,
                                                      0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46};

// LinkFlags
constexpr std::uint32_t kHasIdList = 0x1;
constexpr std::uint32_t kHasLinkInfo = 0x2;
constexpr std::uint32_t kHasName = 0x4;
constexpr std::uint32_t kHasRelativePath = 0x8;
constexpr std::uint32_t kHasWorkingDir = 0x10;
constexpr std::uint32_t kHasArguments = 0x20;
constexpr std::uint32_t kHasIconLocation = 0x40;
constexpr std::uint32_t kIsUnicode = 0x80;
// When this flag is set, the LinkInfo is still parsed and bounds-checked, but its path is
// discarded.
constexpr std::uint32_t kForceNoLinkInfo = 0x100;

// LinkInfoFlags
constexpr std::uint32_t kVolumeIdAndLocalBasePath = 0x1;
constexpr std::uint32_t kCommonNetworkRelativeLink = 0x2;

// Signature of the environment variable block, and the one size it may have; any other size is
// Damage.
constexpr std::uint32_t kEnvironmentBlock = 0xA0000001;
constexpr std::uint32_t kEnvironmentBlockSize = 0x314;
// Signature of the extension block that may follow a file entry's primary name.
constexpr std::uint32_t kFileEntryExtension = 0xBEEF0004;

// One structure's bytes; every read is checked against them and fails rather than reach past.
class Span {
public:
    // Holds a view only, so the bytes must outlive every Span and sub-Span made from them.
    explicit Span(std::string_view bytes) : bytes_(bytes) {}
    std::size_t size() const { return bytes_.size(); }
    // offset is checked first and then count <= size - offset, so a huge count cannot wrap offset
    // + count past the end.
    bool has(std::size_t offset, std::size_t count) const {
        return offset <= bytes_.size() && count <= bytes_.size() - offset;
    }
    // Reads little-endian: the bytes 0x34 0x12 read as 0x1234. u16 and u32 check no bounds
    // themselves; the callers' has() and size checks keep the reads inside.
    std::uint16_t u16(std::size_t offset) const {
        return static_cast<std::uint16_t>(byte(offset) | (byte(offset + 1) << 8));
    }
    std::uint32_t u32(std::size_t offset) const {
        return static_cast<std::uint32_t>(u16(offset)) | (static_cast<std::uint32_t>(u16(offset + 2)) << 16);
    }
    // substr clips a count that runs past the end to the bytes that remain.
    Span sub(std::size_t offset, std::size_t count) const { return Span(bytes_.substr(offset, count)); }
    std::string_view view(std::size_t offset, std::size_t count) const { return bytes_.substr(offset, count); }

    // A NUL-ended string of single bytes starting at `offset`; nullopt when no NUL ends it here.
    std::optional<std::string> ansiz(std::size_t offset) const {
        if (offset >= bytes_.size()) return std::nullopt;
        const auto end = bytes_.find('\0', offset);
        if (end == std::string_view::npos) return std::nullopt;
        return std::string(bytes_.substr(offset, end - offset));
    }
    // A string of 16-bit units ended by a zero unit; nullopt when none ends it here.
    std::optional<std::string> unicodez(std::size_t offset) const {
        // Steps two bytes at a time from offset, so an odd last byte is never read. The units
        // before the zero are converted from UTF-16LE to code page 1252.
        for (std::size_t at = offset; has(at, 2); at += 2) {
            if (u16(at) == 0) return text::utf16LeToCp1252(bytes_.substr(offset, at - offset));
        }
        return std::nullopt;
    }

private:
    unsigned byte(std::size_t offset) const { return static_cast<unsigned char>(bytes_[offset]); }
    std::string_view bytes_;
};

// Thrown by value and carries a static message; ReadShellLink is where it is caught.
struct Damage {
    const char* what;
};

// The local base path (with its suffix) or the network share's path a LinkInfo names.
std::string readLinkInfo(Span info) {
    // LinkInfo offsets are relative to its start. The header size must be at least 0x1C; a size of
    // 0x24 or more adds the two Unicode offsets at 28 and 32.
    constexpr Damage kDamaged{"damaged in its LinkInfo"};
    const std::uint32_t headerSize = info.u32(4);
    if (headerSize < 0x1C || headerSize > info.size()) throw kDamaged;
    const bool hasUnicode = headerSize >= 0x24;
    const std::uint32_t flags = info.u32(8);
    const std::uint32_t volumeIdOffset = info.u32(12);
    const std::uint32_t localBaseOffset = info.u32(16);
    const std::uint32_t networkOffset = info.u32(20);
    const std::uint32_t suffixOffset = info.u32(24);
    const std::uint32_t localBaseOffsetUnicode = hasUnicode ? info.u32(28) : 0;
    const std::uint32_t suffixOffsetUnicode = hasUnicode ? info.u32(32) : 0;

    // A string the structure points at: Unicode where it gives the Unicode offset.
    auto string = [&](std::uint32_t ansiOffset, std::uint32_t unicodeOffset) {
        // A non-zero Unicode offset wins over the ANSI offset. A string that runs off the end
        // without its terminator throws.
        auto value = unicodeOffset != 0 ? info.unicodez(unicodeOffset) : info.ansiz(ansiOffset);
        if (!value) throw kDamaged;
        return *value;
    };

    // For a local path, the VolumeID must start after the header and hold at least 0x10 bytes
    // inside LinkInfo. The result is the base path plus the suffix: "C:\Tools\" and "app.exe" give
    // "C:\Tools\app.exe".
    if ((flags & kVolumeIdAndLocalBasePath) != 0) {
        if (!info.has(volumeIdOffset, 4) || volumeIdOffset < headerSize) throw kDamaged;
        const std::uint32_t volumeIdSize = info.u32(volumeIdOffset);
        if (volumeIdSize < 0x10 || !info.has(volumeIdOffset, volumeIdSize)) throw kDamaged;
        return string(localBaseOffset, localBaseOffsetUnicode) + string(suffixOffset, suffixOffsetUnicode);
    }
    // For a network link, the share name comes from the CommonNetworkRelativeLink and is joined to
    // a non-empty suffix with a backslash: \\srv\share and dir\a.exe give \\srv\share\dir\a.exe.
    if ((flags & kCommonNetworkRelativeLink) != 0) {
        const std::string suffix = string(suffixOffset, suffixOffsetUnicode);
        if (!info.has(networkOffset, 4) || networkOffset < headerSize) throw kDamaged;
        const std::uint32_t networkSize = info.u32(networkOffset);
        if (networkSize < 0x14 || !info.has(networkOffset, networkSize)) throw kDamaged;
        const Span network = info.sub(networkOffset, networkSize);
        const std::uint32_t netNameOffset = network.u32(8);
        // A NetNameOffset above 0x14 marks the form that holds a Unicode net name offset at 0x14,
        // and that form needs at least 0x18 bytes.
        const bool netNameUnicode = netNameOffset > 0x14;
        if (netNameUnicode && network.size() < 0x18) throw kDamaged;
        auto share = netNameUnicode ? network.unicodez(network.u32(0x14)) : network.ansiz(netNameOffset);
        if (!share) throw kDamaged;
        return suffix.empty() ? *share : *share + "\\" + suffix;
    }
    // With neither flag set the path is empty, which leaves the target to later sources.
    return {};
}

// A file entry item's name: the long name of its extension block where this reader knows the
// block's layout (the versions Windows 7 and later write), else the primary (short) name.
std::string fileEntryName(Span item) {
    constexpr Damage kDamaged{"damaged in its ID list"};
    // Bit 0x04 of the type byte marks the primary name as UTF-16. The name starts at byte 14.
    const bool unicode = (item.view(2, 1)[0] & 0x04) != 0;
    constexpr std::size_t kNameAt = 14;
    auto primary = unicode ? item.unicodez(kNameAt) : item.ansiz(kNameAt);
    if (!primary) throw kDamaged;
    // The extension follows the name and its terminator on a two-byte boundary. The ANSI name
    // "ABC" ends at 14+4=18, which is already even; "AB" ends at 17 and is rounded up to 18.
    std::size_t extensionAt = kNameAt + (unicode ? 2 * (primary->size() + 1) : primary->size() + 1);
    extensionAt += extensionAt % 2;
    // If there is no room for an 8-byte header carrying the 0xBEEF0004 signature, there is no
    // extension, and the primary name stands.
    if (!item.has(extensionAt, 8) || item.u32(extensionAt + 4) != kFileEntryExtension) return *primary;
    const std::uint16_t extensionSize = item.u16(extensionAt);
    if (extensionSize < 8 || !item.has(extensionAt, extensionSize)) throw kDamaged;
    const Span extension = item.sub(extensionAt, extensionSize);
    const std::uint16_t version = extension.u16(2);
    std::size_t longNameAt = 0;
    // The long name's offset inside the extension depends on its version: 46 from version 9 on, 42
    // for 8 and 38 for 7. Older versions keep the primary name.
    if (version >= 9) {
        longNameAt = 46;
    } else if (version == 8) {
        longNameAt = 42;
    } else if (version == 7) {
        longNameAt = 38;
    } else {
        return *primary;
    }
    auto longName = extension.unicodez(longNameAt);
    if (!longName) throw kDamaged;
    // An empty long name also falls back to the primary name.
    return longName->empty() ? *primary : *longName;
}

// The path of the file-system items in a target ID list: a drive item, then folder and file
// items. Empty when the list names anything else (a control panel item, a network place, ...).
std::string readIdList(Span list) {
    constexpr Damage kDamaged{"damaged in its ID list"};
    std::vector<Span> items;
    // Each item starts with a two-byte size that counts those two bytes, and a zero size ends the
    // list. An item under 3 bytes cannot hold its type byte, so it is Damage.
    for (std::size_t at = 0;;) {
        if (!list.has(at, 2)) throw kDamaged;
        const std::uint16_t size = list.u16(at);
        if (size == 0) break;
        if (size < 3 || !list.has(at, size)) throw kDamaged;
        items.push_back(list.sub(at, size));
        at += size;
    }
    std::string path;
    for (std::size_t k = 0; k < items.size(); ++k) {
        const Span item = items[k];
        const auto type = static_cast<unsigned char>(item.view(2, 1)[0]);
        if (k == 0 && type == 0x1F) continue;  // the root: the computer's folder
        // Type bits 0x70 equal to 0x20 mark a drive item, whose ANSI name at byte 3 starts the
        // path. A drive item that comes when the path is already set gives an empty result.
        if ((type & 0x70) == 0x20) {
            auto drive = item.ansiz(3);
            if (!drive || !path.empty()) return {};
            path = *drive;
            if (path.empty() || path.back() != '\\') path += '\\';
        } else if ((type & 0x70) == 0x30 && !path.empty()) {
            if (item.size() < 16) throw kDamaged;
            if (path.back() != '\\') path += '\\';
            path += fileEntryName(item);
        } else {
            // Any other item, including a folder or file item before any drive, ends the walk with
            // an empty path.
            return {};
        }
    }
    return path;
}

// The target of an EnvironmentVariableDataBlock: the Unicode field where it holds one.
std::string environmentTarget(Span block) {
    // The block holds a 260-byte ANSI field at 8 and a 520-byte Unicode field at 268, which
    // together fill its 0x314 bytes.
    constexpr std::size_t kAnsiAt = 8;
    constexpr std::size_t kAnsiSize = 260;
    constexpr std::size_t kUnicodeAt = kAnsiAt + kAnsiSize;
    constexpr std::size_t kUnicodeSize = 520;
    auto unicode = block.sub(kUnicodeAt, kUnicodeSize).unicodez(0);
    if (unicode && !unicode->empty()) return *unicode;
    const std::string_view ansi = block.view(kAnsiAt, kAnsiSize);
    // Without a Unicode target, the ANSI field up to its first NUL is used, or all 260 bytes when
    // it has none.
    return std::string(ansi.substr(0, ansi.find('\0')));
}

ShellLinkTarget readLink(Span link) {
    // The first 20 bytes must hold the header size 0x4C and the link class ID before anything else
    // is read, so other files are reported as not a shell link rather than as damaged.
    if (link.size() < 20 || link.u32(0) != kHeaderSize ||
        link.view(4, 16) != std::string_view(reinterpret_cast<const char*>(kLinkClsid.data()), kLinkClsid.size())) {
        throw Damage{"not a shell link"};
    }
    if (link.size() < kHeaderSize) throw Damage{"cut short in its header"};
    const std::uint32_t flags = link.u32(20);
    std::size_t at = kHeaderSize;

    std::string idListPath;
    if ((flags & kHasIdList) != 0) {
        // The ID list's two-byte size leaves out those two bytes, so the list's content starts at
        // at + 2.
        if (!link.has(at, 2) || !link.has(at + 2, link.u16(at))) throw Damage{"cut short in its ID list"};
        idListPath = readIdList(link.sub(at + 2, link.u16(at)));
        at += 2 + link.u16(at);
    }

    std::string linkInfoPath;
    if ((flags & kHasLinkInfo) != 0) {
        // The first four bytes of LinkInfo give its whole size, including those four bytes.
        if (!link.has(at, 4) || !link.has(at, link.u32(at))) throw Damage{"cut short in its LinkInfo"};
        const std::uint32_t size = link.u32(at);
        if (size < 0x1C) throw Damage{"damaged in its LinkInfo"};
        const std::string path = readLinkInfo(link.sub(at, size));
        if ((flags & kForceNoLinkInfo) == 0) linkInfoPath = path;
        at += size;
    }

    // StringData, in this order when present.
    struct Field {
        std::uint32_t flag;
        const char* cutShort;
    };
    // Each string is a 16-bit character count followed by the characters. With IsUnicode each
    // character takes two bytes, so a count of 5 covers 10 bytes.
    constexpr std::array<Field, 5> kFields = {{{kHasName, "cut short in its name"},
                                               {kHasRelativePath, "cut short in its relative path"},
                                               {kHasWorkingDir, "cut short in its working directory"},
                                               {kHasArguments, "cut short in its arguments"},
                                               {kHasIconLocation, "cut short in its icon location"}}};
    std::array<std::string, kFields.size()> strings;
    const bool unicode = (flags & kIsUnicode) != 0;
    for (std::size_t k = 0; k < kFields.size(); ++k) {
        if ((flags & kFields[k].flag) == 0) continue;
        if (!link.has(at, 2)) throw Damage{kFields[k].cutShort};
        const std::size_t count = link.u16(at) * std::size_t{unicode ? 2U : 1U};
        if (!link.has(at + 2, count)) throw Damage{kFields[k].cutShort};
        const std::string_view raw = link.view(at + 2, count);
        strings[k] = unicode ? text::utf16LeToCp1252(raw) : std::string(raw);
        at += 2 + count;
    }

    std::string environmentPath;
    for (;;) {
        // Extra data is a chain of blocks, each starting with its four-byte size. A size below 4
        // marks the terminal block, and even the terminal block's four bytes must be present.
        if (!link.has(at, 4)) throw Damage{"cut short in its extra data"};
        const std::uint32_t size = link.u32(at);
        if (size < 4) break;  // the terminal block
        if (size < 8) throw Damage{"damaged in its extra data"};
        if (!link.has(at, size)) throw Damage{"cut short in its extra data"};
        // Only environment blocks are read; the others are stepped over by their size. A later
        // environment block replaces an earlier one.
        if (link.u32(at + 4) == kEnvironmentBlock) {
            if (size != kEnvironmentBlockSize) throw Damage{"damaged in its environment variable block"};
            environmentPath = environmentTarget(link.sub(at, size));
        }
        at += size;
    }

    ShellLinkTarget target;
    // Sources are tried in this order: LinkInfo, environment block, relative path (strings[1]),
    // then the ID list path, which may itself be empty.
    if (!linkInfoPath.empty()) {
        target.target = linkInfoPath;
    } else if (!environmentPath.empty()) {
        target.target = environmentPath;
    } else if (!strings[1].empty()) {
        target.target = strings[1];
    } else {
        target.target = idListPath;
    }
    // The name and icon location are read only to step past them.
    target.workingDirectory = strings[2];
    target.arguments = strings[3];
    return target;
}

}  // namespace

std::optional<ShellLinkTarget> ReadShellLink(std::string_view bytes, std::string* reason) {
    try {
        // Only Damage is caught here; any other exception passes through.
        return readLink(Span(bytes));
    } catch (const Damage& damage) {
        // `reason` may be null, and it is written only on failure.
        if (reason != nullptr) *reason = damage.what;
        return std::nullopt;
    }
}

}  // namespace korvalen::autostart
