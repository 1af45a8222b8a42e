// An audit's work on a Windows installation's binary hives, with a SOFTWARE hive of real size
// (big:1) beside the small fixture (big:0), by the program's reader (old:0) and by the earlier way,
// a whole copy opened with libhivex (old:1, HivexReference):
//   BM_Gate         start-up up to the password gate: the MachineGuid read and the database's name
//   BM_RefreshFirst the watcher's first Refresh: the seven Run keys, every value as text
//   BM_RunKeyCells  the floor for it: pread() of the seven keys' own cells (key, value list, values,
//                   data), their offsets found before timing
//   BM_Resident     growth of resident memory at the gate and after a Refresh (a child process each)
// and, for reference, a later Refresh and a plain read() of the whole SOFTWARE file. After the
// runs a table gives the medians side by side with their ratios.
//
// The big hive is made at the start by the fixture script (hivexregedit) in a temporary folder:
// KORVALEN_HIVE_MB sets its size (default 138), KORVALEN_HIVE_FILE names one made before instead.
//   binary_hive_bench --benchmark_repetitions=5 --benchmark_enable_random_interleaving=true

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "HivexReference.h"
#include "platform/linux/WindowsInstallation.h"
#include "platform/linux/registry/BinaryHive.h"
#include "platform/linux/registry/BinaryHiveRegistry.h"
#include "platform/linux/registry/HiveText.h"
#include "registry/RegClass.h"

namespace {

namespace fs = std::filesystem;
using namespace korvalen;

const fs::path kFixtures = KORVALEN_WINDOWS_DATA;
const std::string kCurrentVersion = "Microsoft\\Windows\\CurrentVersion\\";
// Five keys under the machine's SOFTWARE hive and two under the user's hive make the seven Run
// keys every listing below visits.
const std::array<const char*, 5> kMachineKeys = {"Run", "RunOnce", "RunOnceEx", "RunServices", "RunServicesOnce"};
const std::array<const char*, 2> kUserKeys = {"Run", "RunOnce"};

// Holds the hive paths for the whole run. The small SOFTWARE fixture and the user hive always come
// from the fixture folder, while the big SOFTWARE hive is either the file KORVALEN_HIVE_FILE names
// or one the fixture script writes into a fresh temporary folder.
struct Hives {
    fs::path folder;
    fs::path big;
    fs::path small = kFixtures / "hives" / "software.hive";
    fs::path user = kFixtures / "hives" / "alice.hive";
    Hives() {
        if (const char* file = std::getenv("KORVALEN_HIVE_FILE")) {
            // With a file given, folder stays empty, so the destructor leaves that file alone.
            big = file;
            return;
        }
        std::string pattern = (fs::temp_directory_path() / "korvalen-bench-XXXXXX").string();
        // mkdtemp replaces the XXXXXX in place in the string's own buffer and returns the created
        // folder's name.
        folder = ::mkdtemp(pattern.data());
        big = folder / "SOFTWARE";
        const char* mb = std::getenv("KORVALEN_HIVE_MB");
        const std::string command = "python3 '" + (kFixtures / "make-fixtures.py").string() + "' --big '" +
                                    big.string() + "' --mb " + (mb != nullptr ? mb : "138");
        // A nonzero status throws out of the static's constructor in hives(), which ends the
        // program before any benchmark runs.
        if (std::system(command.c_str()) != 0) throw std::runtime_error("the fixture script failed: " + command);
    }
    ~Hives() {
        std::error_code ec;
        // The error_code overload keeps a failed removal from throwing out of a destructor at
        // exit.
        if (!folder.empty()) fs::remove_all(folder, ec);
    }
    // The first benchmark argument, named big, picks the hive: 0 the small fixture, 1 the big one.
    const fs::path& software(const benchmark::State& state) const { return state.range(0) != 0 ? big : small; }
};

// A function-local static, made on first call and removed at normal exit; main calls this before
// any timing, so the fixture script's run is never measured.
Hives& hives() {
    static Hives h;
    return h;
}

// Reads Cryptography\\MachineGuid through the Registry interface as the start-up does, and returns
// an empty string when the key or the value cannot be read.
std::string guidOf(platform::Registry& registry) {
    platform::HKEY key = 0;
    if (registry.RegOpenKeyExA(platform::HKEY_LOCAL_MACHINE, "Software\\Microsoft\\Cryptography", 0, platform::KEY_READ,
                               &key) != platform::ERROR_SUCCESS) {
        return {};
    }
    char data[128];
    // Going in, this is the buffer's 128 bytes; coming out, it is the byte count of the value,
    // which the string below is cut to.
    std::uint32_t size = sizeof data;
    std::uint32_t type = 0;
    const long rc = registry.RegQueryValueExA(key, "MachineGuid", &type, reinterpret_cast<std::uint8_t*>(data), &size);
    registry.RegCloseKey(key);
    if (rc != platform::ERROR_SUCCESS) return {};
    std::string guid(data, size);
    while (!guid.empty() && guid.back() == '\0') guid.pop_back();
    return guid;
}

// What the page does on Refresh, without the list box: every value of the seven keys as text.
std::size_t listAutoStart(platform::Registry& registry) {
    RegClass reg(registry);
    std::size_t chars = 0;
    auto list = [&](platform::HKEY root, const std::string& path) {
        // A key that cannot be opened is skipped, so the total covers only the keys present.
        if (!reg.OpenRegistry(root, path)) return;
        const auto values = reg.GetAllValues();
        for (const auto& name : values.names()) chars += name.size() + reg.GetValue(name).size();
        reg.CloseRegistry();
    };
    for (const char* key : kMachineKeys) list(platform::HKEY_LOCAL_MACHINE, "Software\\" + kCurrentVersion + key);
    for (const char* key : kUserKeys) list(platform::HKEY_CURRENT_USER, "Software\\" + kCurrentVersion + key);
    return chars;
}

// The paths differ from the other overload. The SOFTWARE hive's root is HKLM\\Software itself, so
// its keys start at Microsoft, while the user hive's root holds Software as a child.
std::size_t listAutoStart(const bench::HivexReference& software, const bench::HivexReference& user) {
    std::size_t chars = 0;
    for (const char* key : kMachineKeys) chars += software.listValues(kCurrentVersion + key);
    for (const char* key : kUserKeys) chars += user.listValues("Software\\" + kCurrentVersion + key);
    return chars;
}

// The start-up's work on the registry, up to the gate; returns the database's name.
std::string gate(const fs::path& software, std::unique_ptr<platform::hive::BinaryHiveRegistry>& registry) {
    // The registry is handed back through the parameter so a caller can keep the opened hives, as
    // residentGrowth does for its Refresh; in BM_Gate it is destroyed inside the loop, so closing
    // is timed too.
    registry = std::make_unique<platform::hive::BinaryHiveRegistry>(software, hives().user);
    return platform::linux_env::auditIntegrityFileName(guidOf(*registry), software.parent_path());
}

std::string gate(const fs::path& software, std::unique_ptr<bench::HivexReference>& reference) {
    reference = std::make_unique<bench::HivexReference>(software);
    const auto stored = reference->value("Microsoft\\Cryptography", "MachineGuid");
    // UTF-16LE as stored, its digits and dashes ASCII.
    std::string guid;
    // Keeps each low byte and stops at the first zero one or at the last whole pair. Example:
    // bytes 'A',0,'B',0,0,0 give "AB".
    for (std::size_t i = 0; i + 1 < stored.size() && stored[i] != 0; i += 2) guid.push_back(stored[i]);
    return platform::linux_env::auditIntegrityFileName(guid, software.parent_path());
}

void BM_Gate(benchmark::State& state) {
    const fs::path& software = hives().software(state);
    std::string name;
    for (auto _ : state) {
        // The second argument, named old, picks libhivex (1) or the program's reader (0). Each
        // iteration builds and drops its own object, so every iteration pays the full open.
        if (state.range(1) != 0) {
            std::unique_ptr<bench::HivexReference> reference;
            name = gate(software, reference);
        } else {
            std::unique_ptr<platform::hive::BinaryHiveRegistry> registry;
            name = gate(software, registry);
        }
        benchmark::DoNotOptimize(name);
    }
    // Checked once after the loop, on the last iteration's name only, so the check stays out of
    // the timing.
    if (name.find("4f1c2a3b") == std::string::npos) state.SkipWithError(("no MachineGuid in " + name).c_str());
}

void BM_RefreshFirst(benchmark::State& state) {
    const fs::path& software = hives().software(state);
    std::size_t chars = 0;
    for (auto _ : state) {
        if (state.range(1) != 0) {
            // Both hives are opened, each copied whole, inside the timed iteration, as a first
            // Refresh opens them.
            const bench::HivexReference machine(software);
            const bench::HivexReference user(hives().user);
            chars = listAutoStart(machine, user);
        } else {
            // One registry over both files, built and destroyed per iteration, so no opened hive
            // carries over between iterations.
            platform::hive::BinaryHiveRegistry registry(software, hives().user);
            chars = listAutoStart(registry);
        }
        benchmark::DoNotOptimize(chars);
    }
    // A run that listed nothing is reported as an error rather than timed.
    if (chars == 0) state.SkipWithError("nothing was listed");
}

// The cells a listing of one key cannot do without, as (file position, length).
using Spans = std::vector<std::pair<off_t, std::size_t>>;

// Reads one hive cell by its offset, counted from the end of the 4096-byte base block that starts
// the file.
struct CellReader {
    int fd;
    std::string payload(std::uint32_t offset, Spans& spans) const {
        std::int32_t size = 0;
        // An allocated cell stores its size negated in its first four bytes. A positive size, or
        // one no larger than the size field itself, yields empty. Example: -32 records a span of
        // 32 bytes and returns the 28 bytes after the size.
        if (::pread(fd, &size, 4, 4096 + offset) != 4 || size >= -4) return {};
        spans.emplace_back(4096 + offset, static_cast<std::size_t>(-size));
        std::string out(static_cast<std::size_t>(-size) - 4, '\0');
        if (::pread(fd, out.data(), out.size(), 4096 + offset + 4) != static_cast<ssize_t>(out.size())) return {};
        return out;
    }
};

// Reads a field in host byte order at a byte offset. A field that would run past the end reads as
// 0, so an empty payload makes every later lookup 0.
std::uint32_t u32(const std::string& s, std::size_t at) {
    std::uint32_t v = 0;
    if (at + 4 <= s.size()) std::memcpy(&v, s.data() + at, 4);
    return v;
}

void keyCells(const fs::path& file, const std::string& path, Spans& spans) {
    const auto opened = platform::hive::BinaryHive::openFile(file);
    if (!opened.hive) return;
    const auto& hive = *opened.hive;
    auto node = hive.root();
    std::size_t from = 0;
    // Walks the path one backslash-separated name at a time. Example: "A\\B" gives to=1, part "A",
    // from=2; then find fails, so to=3, part "B", from=4, and the loop ends.
    while (from <= path.size()) {
        const std::size_t to = std::min(path.find('\\', from), path.size());
        const std::string part = path.substr(from, to - from);
        from = to + 1;
        bool found = false;
        // Names match without regard to case, with the part widened from ANSI first; a key not
        // found returns with spans untouched.
        for (const auto child : hive.children(node).value_or(std::vector<platform::hive::BinaryHive::Node>{})) {
            const auto name = hive.keyName(child);
            if (name && platform::hive::equalsIgnoreCase(*name, platform::hive::fromAnsi(part))) {
                node = child;
                found = true;
                break;
            }
        }
        if (!found) return;
    }
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    const CellReader cells{fd};
    // The node found is used as its key cell's offset.
    const std::string key = cells.payload(static_cast<std::uint32_t>(node), spans);
    // In the key cell, 0x24 holds the number of values and 0x28 the offset of the cell listing
    // them, one four-byte offset per value.
    const std::uint32_t count = u32(key, 0x24);
    const std::string list = count > 0 ? cells.payload(u32(key, 0x28), spans) : std::string();
    for (std::uint32_t i = 0; i < count; ++i) {
        const std::string value = cells.payload(u32(list, i * 4), spans);
        const std::uint32_t length = u32(value, 0x04);
        // A set high bit in the data length means the data sits inside the value cell itself, so
        // only other, non-empty data has a cell of its own to record.
        if ((length & 0x80000000U) == 0 && length > 0) cells.payload(u32(value, 0x08), spans);
    }
    ::close(fd);
}

void BM_RunKeyCells(benchmark::State& state) {
    const fs::path& software = hives().software(state);
    // The spans are found before the loop; only the pread calls, with one open and close per file,
    // are timed.
    Spans machine;
    Spans user;
    for (const char* key : kMachineKeys) keyCells(software, kCurrentVersion + key, machine);
    for (const char* key : kUserKeys) keyCells(hives().user, "Software\\" + kCurrentVersion + key, user);
    std::vector<char> buffer(1 << 20);
    std::size_t bytes = 0;
    // The cast is needed because &software is already const fs::path* while &hives().user is not;
    // without it the two pairs differ in type and the braced list cannot deduce one element type.
    for (auto _ : state) {
        bytes = 0;
        for (const auto& [file, spans] :
             {std::pair{&software, &machine}, std::pair{static_cast<const fs::path*>(&hives().user), &user}}) {
            const int fd = ::open(file->c_str(), O_RDONLY | O_CLOEXEC);
            for (const auto& [at, length] : *spans) {
                // Grows only when a cell exceeds the buffer, so after the first iteration no
                // reallocation happens.
                if (length > buffer.size()) buffer.resize(length);
                bytes += static_cast<std::size_t>(::pread(fd, buffer.data(), length, at));
            }
            ::close(fd);
        }
        benchmark::DoNotOptimize(bytes);
    }
    // The counters come from the last iteration; the reporter's table reads only this benchmark's
    // time.
    state.counters["cells"] = static_cast<double>(machine.size() + user.size());
    state.counters["KiB"] = static_cast<double>(bytes) / 1024;
}

double residentMiB() {
    std::ifstream statm("/proc/self/statm");
    std::size_t total = 0;
    std::size_t resident = 0;
    statm >> total >> resident;
    // The second field of statm is resident pages; multiplying by the page size and dividing by
    // 2^20 gives MiB. Example: 2560 pages of 4096 bytes are 10.0 MiB.
    return static_cast<double>(resident * static_cast<std::size_t>(::sysconf(_SC_PAGESIZE))) / (1 << 20);
}

// In a child, so that nothing read before counts: growth at the gate, then after a first Refresh
// with what the gate opened kept, as the program keeps it.
std::array<double, 2> residentGrowth(const fs::path& software, bool old) {
    int out[2];
    // Both entries -1 mean the measurement failed, which BM_Resident reports.
    if (::pipe(out) != 0) return {-1, -1};
    const pid_t child = ::fork();
    // The child starts as a copy of this process, so the baseline taken first excludes what the
    // parent already holds. It ends with _exit, which skips static destructors; a normal exit
    // would run ~Hives and remove the temporary folder the parent still uses.
    if (child == 0) {
        std::array<double, 2> grown{};
        const double before = residentMiB();
        std::size_t chars = 0;
        if (old) {
            std::unique_ptr<bench::HivexReference> machine;
            gate(software, machine);
            grown[0] = residentMiB() - before;
            const bench::HivexReference user(hives().user);
            // The gate's hive stays open through the listing, so the second figure includes it.
            chars = listAutoStart(*machine, user);
            grown[1] = residentMiB() - before;
        } else {
            std::unique_ptr<platform::hive::BinaryHiveRegistry> registry;
            gate(software, registry);
            grown[0] = residentMiB() - before;
            chars = listAutoStart(*registry);
            grown[1] = residentMiB() - before;
        }
        // A listing that found nothing sends -1, so the parent marks the run as an error.
        if (chars == 0) grown = {-1, -1};
        (void)!::write(out[1], grown.data(), sizeof grown);
        ::_exit(0);
    }
    ::close(out[1]);
    // Stays -1 if the child dies before writing: the parent closed its write end, so read then
    // sees end of file.
    std::array<double, 2> grown{-1, -1};
    (void)!::read(out[0], grown.data(), sizeof grown);
    ::close(out[0]);
    ::waitpid(child, nullptr, 0);
    return grown;
}

void BM_Resident(benchmark::State& state) {
    std::array<double, 2> grown{};
    // Iterations(1) in the registration makes this a single child; the timed body is that child's
    // whole life.
    for (auto _ : state) grown = residentGrowth(hives().software(state), state.range(1) != 0);
    if (grown[1] < 0) state.SkipWithError("the child failed");
    state.counters["gateMiB"] = grown[0];
    state.counters["refreshMiB"] = grown[1];
}

// Every later Refresh: the files unchanged, the opened hives kept.
void BM_RefreshCached(benchmark::State& state) {
    // The first listing, outside the loop, opens both hives, so iterations time only listings over
    // the kept ones.
    platform::hive::BinaryHiveRegistry registry(hives().software(state), hives().user);
    listAutoStart(registry);
    for (auto _ : state) benchmark::DoNotOptimize(listAutoStart(registry));
    if (registry.loadCount() != 2) state.SkipWithError("the opened hives were not kept");
}

void BM_PlainReadOfSoftware(benchmark::State& state) {
    std::vector<char> buffer(1 << 20);
    std::size_t total = 0;
    for (auto _ : state) {
        const int fd = ::open(hives().software(state).c_str(), O_RDONLY | O_CLOEXEC);
        total = 0;
        for (ssize_t n; (n = ::read(fd, buffer.data(), buffer.size())) > 0;) total += static_cast<std::size_t>(n);
        ::close(fd);
        benchmark::DoNotOptimize(total);
    }
    state.counters["MiB"] = static_cast<double>(total) / (1 << 20);
}

// ArgsProduct gives four runs per benchmark, named like BM_Gate/big:1/old:0; the reporter looks
// runs up by these names.
BENCHMARK(BM_Gate)->ArgsProduct({{0, 1}, {0, 1}})->ArgNames({"big", "old"})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RefreshFirst)->ArgsProduct({{0, 1}, {0, 1}})->ArgNames({"big", "old"})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RunKeyCells)->ArgsProduct({{0, 1}})->ArgNames({"big"})->Unit(benchmark::kMillisecond);
// Iterations(1) adds /iterations:1 to the run's name, which the reporter strips before storing.
BENCHMARK(BM_Resident)
    ->ArgsProduct({{0, 1}, {0, 1}})
    ->ArgNames({"big", "old"})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RefreshCached)->ArgsProduct({{0, 1}})->ArgNames({"big"})->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PlainReadOfSoftware)->ArgsProduct({{0, 1}})->ArgNames({"big"})->Unit(benchmark::kMillisecond);

// Prints the runs as usual, then the medians (or the single runs) side by side with their ratios.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    // Keeps one figure per run name: the median aggregate when repetitions are asked for,
    // otherwise the plain run. Errored runs are dropped.
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            if (run.error_occurred) continue;
            if (run.run_type == Run::RT_Aggregate && run.aggregate_name != "median") continue;
            if (run.run_type == Run::RT_Iteration && run.repetitions > 1) continue;
            std::string key = run.run_name.str();
            if (const auto at = key.find("/iterations:"); at != std::string::npos) key.erase(at);
            Figures& f = figures_[key];
            // Times arrive in each benchmark's own unit. Only BM_RefreshCached uses microseconds,
            // so every other unit is taken as already in milliseconds.
            f.ms = run.GetAdjustedRealTime() * (run.time_unit == benchmark::kMicrosecond ? 1e-3 : 1.0);
            for (const auto& [name, counter] : run.counters) f.counters[name] = counter.value;
        }
    }
    void Finalize() override {
        ConsoleReporter::Finalize();
        // operator[] inserts a zeroed entry for any name never stored, so a benchmark left out of
        // the run prints as 0.
        auto ms = [&](const std::string& name) { return figures_[name].ms; };
        auto counter = [&](const std::string& name, const std::string& c) { return figures_[name].counters[c]; };
        std::printf("\nMedians            small hive   big hive   big/small\n");
        // One block per way of reading, the reader first, each row pairing the small and the big
        // hive.
        for (const char* old : {"0", "1"}) {
            const std::string tag = old[0] == '1' ? " (hivex)" : " (reader)";
            const std::string s = std::string("/big:0/old:") + old;
            const std::string b = std::string("/big:1/old:") + old;
            std::printf("gate%-13s %9.2f ms %9.2f ms %9.2fx\n", tag.c_str(), ms("BM_Gate" + s), ms("BM_Gate" + b),
                        ms("BM_Gate" + b) / ms("BM_Gate" + s));
            std::printf("first Refresh%-4s %9.2f ms %9.2f ms %9.2fx\n", tag.substr(0, 4).c_str(),
                        ms("BM_RefreshFirst" + s), ms("BM_RefreshFirst" + b),
                        ms("BM_RefreshFirst" + b) / ms("BM_RefreshFirst" + s));
            // How many times the seven keys' bare cell reads the first Refresh takes, for each
            // hive size.
            std::printf("  / Run keys' cells  %9.2fx %9.2fx\n", ms("BM_RefreshFirst" + s) / ms("BM_RunKeyCells/big:0"),
                        ms("BM_RefreshFirst" + b) / ms("BM_RunKeyCells/big:1"));
            std::printf("resident at gate %9.1f MiB %7.1f MiB %+9.1f MiB\n", counter("BM_Resident" + s, "gateMiB"),
                        counter("BM_Resident" + b, "gateMiB"),
                        counter("BM_Resident" + b, "gateMiB") - counter("BM_Resident" + s, "gateMiB"));
            std::printf("  after Refresh  %9.1f MiB %7.1f MiB %+9.1f MiB\n", counter("BM_Resident" + s, "refreshMiB"),
                        counter("BM_Resident" + b, "refreshMiB"),
                        counter("BM_Resident" + b, "refreshMiB") - counter("BM_Resident" + s, "refreshMiB"));
        }
        std::printf("Run keys' cells  %9.3f ms %9.3f ms\n", ms("BM_RunKeyCells/big:0"), ms("BM_RunKeyCells/big:1"));
        // The big hive's size comes from the byte count of the last plain read.
        std::printf("big hive: %.1f MiB\n", counter("BM_PlainReadOfSoftware/big:1", "MiB"));
    }

private:
    struct Figures {
        double ms = 0;
        std::map<std::string, double> counters;
    };
    std::map<std::string, Figures> figures_;
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    // Made before any timing starts.
    hives();
    // The reporter replaces the plain console one and prints its table once all runs have ended.
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
