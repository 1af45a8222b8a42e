// The registry watcher's Refresh over a prefix of real size: the first parse of the hives, the
// listing of the seven auto-start keys once the hives are cached, and for reference a plain read()
// of the same system.reg. The prefix is generated once per run in a temporary folder.
//
//   hive_bench [--benchmark_* options]   (KORVALEN_HIVE_MB sets system.reg's size, default 20)
//   hive_bench --rounds N                 read, parse and first Refresh interleaved N times: their
//                                         medians, the ratios to the read, and the peak memory and
//                                         processor time of a first Refresh in a fresh process

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "platform/linux/registry/HiveRegistry.h"
#include "registry/RegClass.h"

namespace {

namespace fs = std::filesystem;
using namespace korvalen;

const std::array<const char*, 5> kMachineKeys = {
    "Software\\Microsoft\\Windows\\CurrentVersion\\Run",
    "Software\\Microsoft\\Windows\\CurrentVersion\\RunOnce",
    "Software\\Microsoft\\Windows\\CurrentVersion\\RunOnceEx",
    "Software\\Microsoft\\Windows\\CurrentVersion\\RunServices",
    "Software\\Microsoft\\Windows\\CurrentVersion\\RunServicesOnce",
};

// A hive shaped like an installed system's: class registrations, components with binary data
// over continuation lines, and the auto-start keys among them.
std::string makeHive(std::size_t targetBytes, bool machine) {
    std::string out = "WINE REGISTRY Version 2\n;; All keys relative to \\\\Machine\n\n#arch=win64\n";
    char line[512];
    auto runKey = [&](const char* path, int values) {
        std::snprintf(line, sizeof line, "\n[%s] 1700000000\n#time=1d9f3c2a4b5c6d7\n", path);
        std::string p = line;
        for (std::size_t k = 0; (k = p.find('\\', k)) != std::string::npos; k += 2) p.insert(k, "\\");
        out += p;
        for (int v = 0; v < values; ++v) {
            std::snprintf(line, sizeof line,
                          "\"Program%d\"=\"\\\"C:\\\\Program Files\\\\Vendor%d\\\\app.exe\\\" /background\"\n", v, v);
            out += line;
        }
    };
    for (std::size_t i = 0; out.size() < targetBytes; ++i) {
        std::snprintf(
            line, sizeof line,
            "\n[Software\\\\Classes\\\\CLSID\\\\{%08zX-89AB-CDEF-0123-456789ABCDEF}\\\\InprocServer32] 1700000000\n"
            "#time=1d9f3c2a4b5c6d7\n@=\"C:\\\\windows\\\\system32\\\\component%zu.dll\"\n"
            "\"ThreadingModel\"=\"Both\"\n",
            i * 2654435761u, i);
        out += line;
        if (i % 4 == 0) {
            std::snprintf(
                line, sizeof line,
                "\n[Software\\\\Microsoft\\\\Component%zu\\\\Settings] 1700000000\n\"Enabled\"=dword:00000001\n"
                "\"Blob\"=hex:",
                i);
            out += line;
            for (int b = 0; b < 48; ++b) {
                std::snprintf(line, sizeof line, "%02x%s", (b * 37 + static_cast<int>(i)) & 0xFF,
                              b == 47 ? "\n" : (b % 24 == 23 ? ",\\\n  " : ","));
                out += line;
            }
        }
        if (i == 1000) {
            if (machine) {
                for (const char* key : kMachineKeys) runKey(key, 12);
            } else {
                runKey("Software\\Microsoft\\Windows\\CurrentVersion\\Run", 12);
                runKey("Software\\Microsoft\\Windows\\CurrentVersion\\RunOnce", 3);
            }
        }
    }
    return out;
}

struct Prefix {
    fs::path path;
    std::size_t systemBytes = 0;
    std::size_t userBytes = 0;
    Prefix() {
        std::string pattern = (fs::temp_directory_path() / "korvalen-bench-XXXXXX").string();
        path = ::mkdtemp(pattern.data());
        const char* mb = std::getenv("KORVALEN_HIVE_MB");
        const std::size_t target = (mb != nullptr ? std::strtoul(mb, nullptr, 10) : 20) << 20;
        const std::string system = makeHive(target, true);
        systemBytes = system.size();
        std::ofstream(path / "system.reg", std::ios::binary) << system;
        const std::string user = makeHive(target / 10, false);
        userBytes = user.size();
        std::ofstream(path / "user.reg", std::ios::binary) << user;
    }
    ~Prefix() {
        std::error_code ec;
        fs::remove_all(path, ec);
    }
};

Prefix& prefix() {
    static Prefix p;
    return p;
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

// The floor any parse of the file stands on: one read() of the whole file into a buffer.
std::string readFile(const fs::path& file) {
    std::string content;
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return content;
    content.resize(static_cast<std::size_t>(fs::file_size(file)));
    std::size_t done = 0;
    while (done < content.size()) {
        const ssize_t n = ::read(fd, content.data() + done, content.size() - done);
        if (n <= 0) break;
        done += static_cast<std::size_t>(n);
    }
    ::close(fd);
    content.resize(done);
    return content;
}

// The same read into the kind of buffer the hive keeps (2 MiB pages where granted): what a parse
// over it stands on when page faults, not copying, are the cost of a read.
std::size_t readIntoHiveBytes(const fs::path& file) {
    platform::hive::HiveBytes bytes;
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return 0;
    bytes.resize(static_cast<std::size_t>(fs::file_size(file)));
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::read(fd, bytes.data() + done, bytes.size() - done);
        if (n <= 0) break;
        done += static_cast<std::size_t>(n);
    }
    ::close(fd);
    return done;
}

void BM_PlainReadOfSystemReg(benchmark::State& state) {
    const fs::path file = prefix().path / "system.reg";
    for (auto _ : state) benchmark::DoNotOptimize(readFile(file).size());
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * prefix().systemBytes));
}

void BM_ParseSystemRegInMemory(benchmark::State& state) {
    const std::string text = readFile(prefix().path / "system.reg");
    std::size_t keys = 0;
    for (auto _ : state) {
        state.PauseTiming();
        platform::hive::HiveBytes copy(text.begin(), text.end());
        state.ResumeTiming();
        const auto hive = platform::hive::parseHive(std::move(copy));
        keys = hive.keyCount();
        benchmark::DoNotOptimize(keys);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
    state.counters["keys"] = static_cast<double>(keys);
    state.counters["MiB"] = static_cast<double>(text.size()) / (1 << 20);
}

// First Refresh: both hives read and parsed.
void BM_RefreshFirst(benchmark::State& state) {
    for (auto _ : state) {
        platform::hive::HiveRegistry registry(prefix().path);
        benchmark::DoNotOptimize(listAutoStart(registry));
    }
}

// Every later Refresh: the cached hives, checked against their files.
void BM_RefreshCached(benchmark::State& state) {
    platform::hive::HiveRegistry registry(prefix().path);
    listAutoStart(registry);
    for (auto _ : state) benchmark::DoNotOptimize(listAutoStart(registry));
    if (registry.parseCount() != 2) state.SkipWithError("the cache was not used");
}

BENCHMARK(BM_PlainReadOfSystemReg)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ParseSystemRegInMemory)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RefreshFirst)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RefreshCached)->Unit(benchmark::kMicrosecond);

double secondsOf(const std::function<void()>& work) {
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.size() % 2 == 1 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

struct ChildCost {
    long peakKiB = -1;
    double cpuSeconds = 0;  // user and system time: what the Refresh costs whatever else runs
};

// Peak resident memory and processor time of a first Refresh, in a process of its own so the
// generator's strings do not count.
ChildCost costOfFirstRefresh() {
    const pid_t child = ::fork();
    if (child == 0) {
        ::execl("/proc/self/exe", "hive_bench", "--refresh-once", prefix().path.c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    int status = 0;
    struct rusage usage {};
    ::wait4(child, &status, 0, &usage);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return {};
    auto seconds = [](const timeval& t) {
        return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6;
    };
    return {usage.ru_maxrss, seconds(usage.ru_utime) + seconds(usage.ru_stime)};
}

int runRounds(int rounds) {
    const fs::path file = prefix().path / "system.reg";
    const std::string text = readFile(file);
    const double mb = static_cast<double>(text.size()) / 1e6;
    std::vector<double> read, largeRead, parse, refresh, parseRatio, refreshRatio, refreshLargeRatio, cpu;
    long peak = -1;
    for (int r = 0; r < rounds; ++r) {
        const double tRead = secondsOf([&] { benchmark::DoNotOptimize(readFile(file).size()); });
        const double tLargeRead = secondsOf([&] { benchmark::DoNotOptimize(readIntoHiveBytes(file)); });
        // The hive keeps the bytes it parses, so each parse gets a copy made before the clock starts.
        platform::hive::HiveBytes copy(text.begin(), text.end());
        const double tParse =
            secondsOf([&] { benchmark::DoNotOptimize(platform::hive::parseHive(std::move(copy)).keyCount()); });
        const double tRefresh = secondsOf([&] {
            platform::hive::HiveRegistry registry(prefix().path);
            benchmark::DoNotOptimize(listAutoStart(registry));
        });
        const ChildCost child = costOfFirstRefresh();
        read.push_back(tRead);
        largeRead.push_back(tLargeRead);
        parse.push_back(tParse);
        refresh.push_back(tRefresh);
        parseRatio.push_back(tParse / tRead);
        refreshRatio.push_back(tRefresh / tRead);
        refreshLargeRatio.push_back(tRefresh / tLargeRead);
        cpu.push_back(child.cpuSeconds);
        peak = std::max(peak, child.peakKiB);
    }
    std::printf("system.reg %.1f MB, %d interleaved rounds, medians:\n", mb, rounds);
    std::printf("  plain read()    %8.1f ms  %7.0f MB/s\n", median(read) * 1e3, mb / median(read));
    std::printf("  read() into 2 MiB pages %8.1f ms  %7.0f MB/s\n", median(largeRead) * 1e3, mb / median(largeRead));
    std::printf("  parse in memory %8.1f ms  %7.0f MB/s  %5.1fx the read\n", median(parse) * 1e3, mb / median(parse),
                median(parseRatio));
    std::printf("  first Refresh   %8.1f ms  %7.0f MB/s  %5.1fx the read, %.1fx the read into 2 MiB pages\n",
                median(refresh) * 1e3, mb / median(refresh), median(refreshRatio), median(refreshLargeRatio));
    std::printf("  first Refresh in a fresh process: %.1f ms of processor time (user and system)\n", median(cpu) * 1e3);
    std::printf("  peak memory of a first Refresh: %.1f MB, %.2fx system.reg + user.reg\n", peak * 1024 / 1e6,
                peak * 1024.0 / static_cast<double>(prefix().systemBytes + prefix().userBytes));
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::strcmp(argv[1], "--refresh-once") == 0) {
        platform::hive::HiveRegistry registry(argv[2]);
        return listAutoStart(registry) > 0 ? 0 : 1;
    }
    if (argc == 3 && std::strcmp(argv[1], "--rounds") == 0) return runRounds(std::max(1, std::atoi(argv[2])));
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
