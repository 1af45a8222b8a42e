// The registry watcher's Refresh over a Windows installation's binary hives of real size: the first
// Refresh (both hive files read and opened), later ones (files unchanged), and for reference a
// plain read() of the same SOFTWARE file. The SOFTWARE hive is made at the start of the run by the
// fixture script (hivexregedit), in a temporary folder.
//
//   binary_hive_bench [--benchmark_* options]   (KORVALEN_HIVE_MB sets its size, default 40)

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/linux/registry/BinaryHiveRegistry.h"
#include "registry/RegClass.h"

namespace {

namespace fs = std::filesystem;
using namespace korvalen;

const fs::path kFixtures = KORVALEN_WINDOWS_DATA;

const std::array<const char*, 5> kMachineKeys = {
    "Software\\Microsoft\\Windows\\CurrentVersion\\Run",
    "Software\\Microsoft\\Windows\\CurrentVersion\\RunOnce",
    "Software\\Microsoft\\Windows\\CurrentVersion\\RunOnceEx",
    "Software\\Microsoft\\Windows\\CurrentVersion\\RunServices",
    "Software\\Microsoft\\Windows\\CurrentVersion\\RunServicesOnce",
};

struct Hives {
    fs::path folder;
    fs::path software;
    fs::path user = kFixtures / "hives" / "alice.hive";
    std::uintmax_t softwareBytes = 0;
    Hives() {
        std::string pattern = (fs::temp_directory_path() / "korvalen-bench-XXXXXX").string();
        folder = ::mkdtemp(pattern.data());
        software = folder / "SOFTWARE";
        const char* mb = std::getenv("KORVALEN_HIVE_MB");
        const std::string command = "python3 '" + (kFixtures / "make-fixtures.py").string() + "' --big '" +
                                    software.string() + "' --mb " + (mb != nullptr ? mb : "40");
        if (std::system(command.c_str()) != 0) throw std::runtime_error("the fixture script failed: " + command);
        softwareBytes = fs::file_size(software);
    }
    ~Hives() {
        std::error_code ec;
        fs::remove_all(folder, ec);
    }
};

Hives& hives() {
    static Hives h;
    return h;
}

// What the page does on Refresh, without the list box: every value of the seven keys as text.
std::size_t listAutoStart(platform::Registry& registry) {
    RegClass reg(registry);
    std::size_t chars = 0;
    auto list = [&](platform::HKEY root, const char* path) {
        if (!reg.OpenRegistry(root, path)) return;
        for (const auto& name : reg.GetAllValues().names()) chars += name.size() + reg.GetValue(name).size();
        reg.CloseRegistry();
    };
    for (const char* key : kMachineKeys) list(platform::HKEY_LOCAL_MACHINE, key);
    list(platform::HKEY_CURRENT_USER, kMachineKeys[0]);
    list(platform::HKEY_CURRENT_USER, kMachineKeys[1]);
    return chars;
}

void BM_PlainReadOfSoftware(benchmark::State& state) {
    std::vector<char> buffer(1 << 20);
    for (auto _ : state) {
        const int fd = ::open(hives().software.c_str(), O_RDONLY | O_CLOEXEC);
        std::size_t total = 0;
        for (ssize_t n; (n = ::read(fd, buffer.data(), buffer.size())) > 0;) total += static_cast<std::size_t>(n);
        ::close(fd);
        benchmark::DoNotOptimize(total);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * hives().softwareBytes));
    state.counters["MiB"] = static_cast<double>(hives().softwareBytes) / (1 << 20);
}

// First Refresh: both hive files read and opened.
void BM_RefreshFirst(benchmark::State& state) {
    std::size_t chars = 0;
    for (auto _ : state) {
        platform::hive::BinaryHiveRegistry registry(hives().software, hives().user);
        chars = listAutoStart(registry);
        benchmark::DoNotOptimize(chars);
    }
    if (chars == 0) state.SkipWithError("nothing was listed");
}

// Every later Refresh: the files unchanged, the opened hives kept.
void BM_RefreshCached(benchmark::State& state) {
    platform::hive::BinaryHiveRegistry registry(hives().software, hives().user);
    listAutoStart(registry);
    for (auto _ : state) benchmark::DoNotOptimize(listAutoStart(registry));
    if (registry.loadCount() != 2) state.SkipWithError("the opened hives were not kept");
}

BENCHMARK(BM_PlainReadOfSoftware)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RefreshFirst)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RefreshCached)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    // Made before any timing starts.
    hives();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
