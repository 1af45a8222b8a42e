/*
 * Implements the read-only registry over hive files, and every public Reg* call first resolves its
 * handle through lookup(). lookup() builds the two predefined roots afresh and returns other
 * handles as copies from the handle table. current() checks a hive file's identity on each use,
 * reopens the file when that identity has changed, and reports any problem once for each reading.
 * walk() goes down a path one part at a time: from the machine root into the SOFTWARE or SYSTEM
 * hive, then through child(). The lists of values and children, and the folded-name index, are
 * read lazily into a Lists object that copies of an OpenKey share through shared_ptr, and
 * allocation failures become ERROR_REGISTRY_CORRUPT.
 */
#include "platform/linux/registry/BinaryHiveRegistry.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>
#include <string_view>

#include "platform/linux/registry/RegistryData.h"

namespace korvalen::platform::hive {
namespace {

constexpr std::u16string_view kSoftware = u"SOFTWARE";
constexpr std::u16string_view kSystem = u"SYSTEM";

// On entry *nameLength is the buffer size in chars, and the name must fit together with its
// terminator. For example, "Path" (4 chars) with *nameLength 4 gives ERROR_MORE_DATA and sets it
// to 5; with 5 it copies "Path\0" and sets it to 4, the length without the terminator.
long copyName(const std::string& ansiName, char* name, std::uint32_t* nameLength) {
    if (ansiName.size() >= *nameLength) {
        *nameLength = clampSize(ansiName.size() + 1);
        return ERROR_MORE_DATA;
    }
    std::memcpy(name, ansiName.data(), ansiName.size());
    name[ansiName.size()] = '\0';
    *nameLength = clampSize(ansiName.size());
    return ERROR_SUCCESS;
}

}  // namespace

void BinaryHiveRegistry::reportOnStandardError(const std::string& line) { std::fprintf(stderr, "%s\n", line.c_str()); }

BinaryHiveRegistry::BinaryHiveRegistry(std::filesystem::path softwareHive, std::filesystem::path userHive,
                                       ProblemReport report)
    : BinaryHiveRegistry(std::move(softwareHive), std::move(userHive), {}, std::move(report)) {}

BinaryHiveRegistry::BinaryHiveRegistry(std::filesystem::path softwareHive, std::filesystem::path userHive,
                                       std::filesystem::path systemHive, ProblemReport report)
    : report_(std::move(report)) {
    software_.path = std::move(softwareHive);
    user_.path = std::move(userHive);
    system_.path = std::move(systemHive);
}

// An unchanged identity returns the cached result, so a file is parsed once per change; the first
// call always reads, because identity starts empty. A change clears the result and the damaged-key
// flag, so the new version can be reported again. A file that does not exist keeps the default
// Opened: status Missing, no problem.
const BinaryHive::Opened& BinaryHiveRegistry::current(HiveFile& file) {
    const FileIdentity now = identityAt(file.path);
    if (file.identity == now) return file.opened;
    file.identity = now;
    file.opened = {};
    file.damagedKeyReported = false;
    if (now.exists) {
        try {
            file.opened = BinaryHive::openFile(file.path);
        } catch (const std::bad_alloc&) {
            file.opened = {BinaryHive::OpenStatus::Damaged, {}, "cannot be read: it does not fit in memory"};
        }
        // Counts every attempt to open, including those that end Damaged.
        ++loadCount_;
        // "Couldn't open the registry" is all the window says: the terminal learns which file and why.
        if (!file.opened.problem.empty() && report_) {
            report_("Korvalen: the registry hive \"" + file.path.string() + "\" " + file.opened.problem + ".");
        }
    }
    return file.opened;
}

// Matches the key to the file whose current hive it was walked in, so a key from a file since
// replaced matches none and goes unreported. Each file reports at most one damaged key until it is
// read again.
void BinaryHiveRegistry::reportDamagedKey(const OpenKey& at, const std::u16string& lookingFor) {
    for (HiveFile* file : {&software_, &user_, &system_}) {
        if (file->opened.hive != at.hive || file->damagedKeyReported) continue;
        file->damagedKeyReported = true;
        if (report_) {
            report_("Korvalen: the registry hive \"" + file->path.string() +
                    "\" is damaged: a key's list of subkeys cannot be read (looking for \"" + toAnsi(lookingFor) +
                    "\"); what lies beneath it is left out.");
        }
    }
}

// Only Opened carries a hive and a node; the other two statuses give roots that hold no hive.
BinaryHiveRegistry::OpenKey BinaryHiveRegistry::rootOf(const BinaryHive::Opened& opened) {
    OpenKey key;
    switch (opened.status) {
        case BinaryHive::OpenStatus::Opened:
            key.kind = Kind::InHive;
            key.hive = opened.hive;
            key.node = opened.hive->root();
            break;
        case BinaryHive::OpenStatus::Missing: key.kind = Kind::EmptyRoot; break;
        case BinaryHive::OpenStatus::Damaged: key.kind = Kind::DamagedRoot; break;
    }
    return key;
}

// HKEY_CURRENT_USER is rebuilt from the user hive on every call, with new empty lists, so it
// follows a replaced file, while table handles keep the hive they were opened on.
std::optional<BinaryHiveRegistry::OpenKey> BinaryHiveRegistry::lookup(HKEY key) {
    if (key == HKEY_LOCAL_MACHINE) {
        OpenKey root;
        root.kind = Kind::MachineRoot;
        return root;
    }
    if (key == HKEY_CURRENT_USER) return rootOf(current(user_));
    return handles_.find(key);
}

// SOFTWARE is listed before SYSTEM. Existence alone decides, so a damaged file is still listed,
// and a SYSTEM path left empty never appears.
std::vector<std::u16string_view> BinaryHiveRegistry::machineKeys() {
    std::vector<std::u16string_view> keys;
    // Whether a file is there is told without reading it.
    if (identityAt(software_.path).exists) keys.push_back(kSoftware);
    if (!system_.path.empty() && identityAt(system_.path).exists) keys.push_back(kSystem);
    return keys;
}

// For example, "Software\\Microsoft" from the machine root: "Software" (letter case aside) opens
// the SOFTWARE hive's root, and "Microsoft" is then looked up beneath it with child().
long BinaryHiveRegistry::walk(OpenKey& at, const std::string& subKey) {
    for (const std::u16string& part : splitKeyPath(fromAnsi(subKey))) {
        switch (at.kind) {
            case Kind::MachineRoot: {
                HiveFile* file = equalsIgnoreCase(part, kSoftware) ? &software_
                                 : equalsIgnoreCase(part, kSystem) ? &system_
                                                                   : nullptr;
                if (file == nullptr || file->path.empty()) return ERROR_FILE_NOT_FOUND;
                at = rootOf(current(*file));
                // A missing hive file is a machine without that key.
                if (at.kind == Kind::EmptyRoot) return ERROR_FILE_NOT_FOUND;
                // This part was used up in choosing the hive, so the child() lookup below is
                // skipped.
                continue;
            }
            case Kind::EmptyRoot: return ERROR_FILE_NOT_FOUND;
            case Kind::DamagedRoot: return ERROR_REGISTRY_CORRUPT;
            case Kind::InHive: break;
        }
        // An outer nullopt means this key's lists cannot be read; an inner empty value means no
        // subkey has that name.
        const auto child = at.hive->child(at.node, part);
        if (!child) {
            reportDamagedKey(at, part);
            return ERROR_REGISTRY_CORRUPT;
        }
        if (!*child) return ERROR_FILE_NOT_FOUND;
        at.node = **child;
    }
    return ERROR_SUCCESS;
}

// Read once per Lists. A DamagedRoot stays nullopt so callers answer ERROR_REGISTRY_CORRUPT, while
// MachineRoot and EmptyRoot get an empty list.
const std::optional<std::vector<BinaryHive::ValueRef>>& BinaryHiveRegistry::valuesOf(OpenKey& key) {
    auto& lists = *key.lists;
    if (!lists.valuesRead) {
        lists.valuesRead = true;
        if (key.kind == Kind::InHive) {
            lists.values = key.hive->values(key.node);
        } else if (key.kind != Kind::DamagedRoot) {
            lists.values.emplace();
        }
    }
    return lists.values;
}

// Same rule as valuesOf; RegEnumKeyA lists the machine root's keys itself rather than through
// this.
const std::optional<std::vector<BinaryHive::Node>>& BinaryHiveRegistry::childrenOf(OpenKey& key) {
    auto& lists = *key.lists;
    if (!lists.childrenRead) {
        lists.childrenRead = true;
        if (key.kind == Kind::InHive) {
            lists.children = key.hive->children(key.node);
        } else if (key.kind != Kind::DamagedRoot) {
            lists.children.emplace();
        }
    }
    return lists.children;
}

// Precondition: valuesOf(key) is not nullopt, because it is dereferenced here, and
// RegQueryValueExA checks this first. Names that cannot be read are left out of the index, and of
// two names that fold alike emplace keeps the first.
std::optional<BinaryHive::ValueRef> BinaryHiveRegistry::findValue(OpenKey& key, const std::string& name) {
    auto& lists = *key.lists;
    if (!lists.indexed) {
        lists.indexed = true;
        for (const BinaryHive::ValueRef ref : *valuesOf(key)) {
            if (auto stored = key.hive->valueName(ref)) {
                std::transform(stored->begin(), stored->end(), stored->begin(), foldCase);
                lists.byName.emplace(std::move(*stored), ref);
            }
        }
    }
    std::u16string wanted = fromAnsi(name);
    std::transform(wanted.begin(), wanted.end(), wanted.begin(), foldCase);
    const auto it = lists.byName.find(wanted);
    if (it == lists.byName.end()) return std::nullopt;
    return it->second;
}

// Roots have no hive, so at those kinds the value list is empty and key.hive is never touched.
long BinaryHiveRegistry::RegOpenKeyExA(HKEY root, const std::string& subKey, std::uint32_t /*options*/,
                                       std::uint32_t samDesired, HKEY* result) {
    if (result == nullptr) return ERROR_INVALID_PARAMETER;
    *result = 0;
    auto at = lookup(root);
    if (!at) return ERROR_INVALID_HANDLE;
    // Table handles come back from lookup as copies that share their Lists, so the new handle gets
    // its own before walking and does not inherit its parent's caches.
    at->lists = std::make_shared<OpenKey::Lists>();
    try {
        if (const long rc = walk(*at, viewedPath(root, subKey, samDesired)); rc != ERROR_SUCCESS) return rc;
    } catch (const std::bad_alloc&) {
        return ERROR_REGISTRY_CORRUPT;
    }
    // An installation's registry is never written from here, so only reading can be granted.
    const auto rights = grantedReadRights(samDesired);
    // Checked after the walk, so a key that does not exist reports not found rather than access
    // denied.
    if (!rights) return ERROR_ACCESS_DENIED;
    at->access = *rights;

    *result = handles_.add(std::move(*at));
    return ERROR_SUCCESS;
}

long BinaryHiveRegistry::RegEnumValueA(HKEY key, std::uint32_t index, char* name, std::uint32_t* nameLength,
                                       std::uint32_t* type, std::uint8_t* data, std::uint32_t* dataLength) {
    auto open = lookup(key);
    if (!open) return ERROR_INVALID_HANDLE;
    if ((open->access & KEY_QUERY_VALUE) == 0) return ERROR_ACCESS_DENIED;
    // name and nameLength are required; data without dataLength is invalid.
    if (name == nullptr || nameLength == nullptr || (data != nullptr && dataLength == nullptr)) {
        return ERROR_INVALID_PARAMETER;
    }
    try {
        const auto& values = valuesOf(*open);
        if (!values) return ERROR_REGISTRY_CORRUPT;
        if (index >= values->size()) return ERROR_NO_MORE_ITEMS;
        const BinaryHive::ValueRef ref = (*values)[index];
        // Listings of names alone (no dataLength) never pay for reading the data.
        if (dataLength == nullptr) {
            const auto valueName = open->hive->valueName(ref);
            const auto stored = open->hive->valueType(ref);
            if (!valueName || !stored) return ERROR_REGISTRY_CORRUPT;
            if (const long rc = copyName(toAnsi(*valueName), name, nameLength); rc != ERROR_SUCCESS) return rc;
            if (type != nullptr) *type = stored->first;
            return ERROR_SUCCESS;
        }
        const auto v = open->hive->value(ref);
        if (!v) return ERROR_REGISTRY_CORRUPT;
        // On a name that does not fit, dataLength still receives the size the data needs, so the
        // caller can size both buffers before one retry.
        if (const long rc = copyName(toAnsi(v->name), name, nameLength); rc != ERROR_SUCCESS) {
            *dataLength = clampSize(ansiDataSize(*v));
            return rc;
        }
        if (type != nullptr) *type = v->type;
        return deliverData(*v, data, dataLength);
    } catch (const std::bad_alloc&) {
        return ERROR_REGISTRY_CORRUPT;
    }
}

// nameLength is passed by value, so unlike RegEnumValueA a buffer that is too small gets
// ERROR_MORE_DATA with no needed size returned.
long BinaryHiveRegistry::RegEnumKeyA(HKEY key, std::uint32_t index, char* name, std::uint32_t nameLength) {
    auto open = lookup(key);
    if (!open) return ERROR_INVALID_HANDLE;
    if ((open->access & KEY_ENUMERATE_SUB_KEYS) == 0) return ERROR_ACCESS_DENIED;
    if (name == nullptr) return ERROR_INVALID_PARAMETER;
    try {
        std::string ansiName;
        if (open->kind == Kind::MachineRoot) {
            const auto keys = machineKeys();
            if (index >= keys.size()) return ERROR_NO_MORE_ITEMS;
            ansiName = toAnsi(keys[index]);
        } else {
            const auto& children = childrenOf(*open);
            if (!children) return ERROR_REGISTRY_CORRUPT;
            if (index >= children->size()) return ERROR_NO_MORE_ITEMS;
            const auto childName = open->hive->keyName((*children)[index]);
            if (!childName) return ERROR_REGISTRY_CORRUPT;
            ansiName = toAnsi(*childName);
        }
        // Room is needed for the terminator: a 4-char name needs nameLength 5.
        if (ansiName.size() >= nameLength) return ERROR_MORE_DATA;
        std::memcpy(name, ansiName.data(), ansiName.size());
        name[ansiName.size()] = '\0';
        return ERROR_SUCCESS;
    } catch (const std::bad_alloc&) {
        return ERROR_REGISTRY_CORRUPT;
    }
}

long BinaryHiveRegistry::RegQueryValueExA(HKEY key, const std::string& valueName, std::uint32_t* type,
                                          std::uint8_t* data, std::uint32_t* dataLength) {
    auto open = lookup(key);
    if (!open) return ERROR_INVALID_HANDLE;
    if ((open->access & KEY_QUERY_VALUE) == 0) return ERROR_ACCESS_DENIED;
    if (data != nullptr && dataLength == nullptr) return ERROR_INVALID_PARAMETER;
    try {
        const auto& values = valuesOf(*open);
        // Must come before findValue, which dereferences the list.
        if (!values) return ERROR_REGISTRY_CORRUPT;
        const auto ref = findValue(*open, valueName);
        if (!ref) return ERROR_FILE_NOT_FOUND;
        const auto v = open->hive->value(*ref);
        if (!v) return ERROR_REGISTRY_CORRUPT;
        if (type != nullptr) *type = v->type;
        // Without dataLength only the type is returned, though the value has already been read in
        // full.
        if (dataLength == nullptr) return ERROR_SUCCESS;
        return deliverData(*v, data, dataLength);
    } catch (const std::bad_alloc&) {
        return ERROR_REGISTRY_CORRUPT;
    }
}

long BinaryHiveRegistry::RegCloseKey(HKEY key) {
    // The predefined roots are not in the table, and closing them always succeeds.
    if (key == HKEY_LOCAL_MACHINE || key == HKEY_CURRENT_USER) return ERROR_SUCCESS;
    return handles_.close(key) ? ERROR_SUCCESS : ERROR_INVALID_HANDLE;
}

}  // namespace korvalen::platform::hive
