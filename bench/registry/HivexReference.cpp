/*
 * Opens a hive through libhivex from a whole copy in an anonymous memory file, then finds keys by
 * walking names down from the root and reads values with library calls. The constructor sets the
 * two handles the destructor releases. find is the walk that listValues and value share, and a
 * node of 0 means missing throughout.
 */
#include "HivexReference.h"

#include <fcntl.h>
#include <hivex.h>
#include <sys/mman.h>
#include <sys/sendfile.h>
#include <unistd.h>

#include <cstdlib>
#include <sstream>

namespace korvalen::bench {
namespace {

// handle_ is kept as void* because the header does not include hivex.h; this casts it back.
hive_h* h(void* handle) { return static_cast<hive_h*>(handle); }

}  // namespace

HivexReference::HivexReference(const std::filesystem::path& hive) {
    const int file = ::open(hive.c_str(), O_RDONLY | O_CLOEXEC);
    if (file < 0) return;
    memory_ = ::memfd_create("bench-hive", MFD_CLOEXEC);
    // Copies up to 16 MiB per call until sendfile returns 0 at end of file or fails.
    while (::sendfile(memory_, file, nullptr, 1 << 24) > 0) {
    }
    ::close(file);
    const std::string name = "/proc/self/fd/" + std::to_string(memory_);
    // libhivex takes a file name, so the copy is opened through its /proc path; on failure handle_
    // stays null and opened() is false.
    handle_ = hivex_open(name.c_str(), HIVEX_OPEN_UNSAFE);
}

HivexReference::~HivexReference() {
    if (handle_ != nullptr) hivex_close(h(handle_));
    if (memory_ >= 0) ::close(memory_);
}

std::size_t HivexReference::find(const std::string& path) const {
    hive_node_h node = hivex_root(h(handle_));
    std::istringstream parts(path);
    // Empty parts are skipped, so doubled or trailing backslashes change nothing; a 0 node ends
    // the walk early.
    for (std::string part; std::getline(parts, part, '\\') && node != 0;) {
        if (!part.empty()) node = hivex_node_get_child(h(handle_), node, part.c_str());
    }
    return node;
}

std::size_t HivexReference::listValues(const std::string& path) const {
    const hive_node_h node = find(path);
    if (node == 0) return 0;
    hive_value_h* values = hivex_node_values(h(handle_), node);
    if (values == nullptr) return 0;
    std::size_t total = 0;
    for (hive_value_h* v = values; *v != 0; ++v) {
        char* key = hivex_value_key(h(handle_), *v);
        hive_type type{};
        std::size_t length = 0;
        char* data = hivex_value_value(h(handle_), *v, &type, &length);
        if (key != nullptr) total += std::string(key).size();
        total += length;
        std::free(key);
        std::free(data);
    }
    std::free(values);
    return total;
}

std::vector<char> HivexReference::value(const std::string& path, const std::string& name) const {
    const hive_node_h node = find(path);
    if (node == 0) return {};
    const hive_value_h v = hivex_node_get_value(h(handle_), node, name.c_str());
    if (v == 0) return {};
    hive_type type{};
    std::size_t length = 0;
    char* data = hivex_value_value(h(handle_), v, &type, &length);
    std::vector<char> out(data, data + (data != nullptr ? length : 0));
    std::free(data);
    return out;
}

}  // namespace korvalen::bench
