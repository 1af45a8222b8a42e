// Times the integrity scan through the real page over a generated Windows environment on disk,
// beside a plain read of the same files by this same process, and the database's loader and
// lookups over a large database. Prints medians of several rounds.
//
//   scan_bench [--files N] [--tiny N] [--rounds N] [--db-mb N] [--per-record-files N] [--big-gib N]
//              [--dir PATH] [--show 1]
//
// One row of the scan's goals, each against its floor measured in the same run, interleaved:
//
//   scan_bench --row tiny-hot|mixed-hot|mixed-cold|tiny-cold|tiny-100k [--rounds N]
//              [--files N] [--max-kib N] [--tiny N] [--dir PATH] [--show 1] [--drop system|files]
//
// Cold rows drop the whole system's caches before each figure where the process may (root), else
// the files' pages alone (--drop files asks for that).
#include <QApplication>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <isa-l/crc.h>
#include <functional>
#include <random>
#include <string>
#include <malloc.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <thread>
#include <vector>

#include "app/Program.h"
#include "cli/CheckCommand.h"
#include "fakes/FakeConsole.h"
#include "fakes/FakeDesktop.h"
#include "fakes/FakeDialogs.h"
#include "fakes/FakeMedia.h"
#include "fakes/FakeRegistry.h"
#include "integrity/IntegrityBuild.h"
#include "integrity/IntegrityDatabase.h"
#include "integrity/IntegrityScan.h"
#include "integrity/Crc32.h"
#include "app/Dir.h"
#include "platform/ProfileWriterBatching.h"
#include "platform/ProfileWriterOverFiles.h"
#include "platform/RuntimeError.h"
#include "platform/linux/LinuxFileSystem.h"
#include "platform/linux/LinuxRuntime.h"
#include "platform/linux/WindowsEnvironment.h"
#include "ui/qt/common/ListBox.h"
#include "ui/qt/common/QtDialogs.h"
#include "forms/mForm1.h"
#include "ui/qt/QtToolkit.h"

#include <QTabBar>

namespace fs = std::filesystem;
using namespace korvalen;
using Clock = std::chrono::steady_clock;

namespace {

// With --show, the page is on screen while it scans (a real display: QT_QPA_PLATFORM=xcb), so
// that the figures include painting it.
bool showPage = false;

const std::string kDb = "C:\\Korvalen\\Integrity.dat";

double seconds(const std::function<void()>& work) {
    const auto start = Clock::now();
    work();
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// Processor time of the whole process so far (every thread, user and system).
double processorSeconds() {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    const auto tv = [](const timeval& t) { return double(t.tv_sec) + double(t.tv_usec) / 1e6; };
    return tv(usage.ru_utime) + tv(usage.ru_stime);
}

// The processor time `work` took in this process, beside its wall time.
struct Timed {
    double wall = 0;
    double processor = 0;
};
Timed timed(const std::function<void()>& work) {
    const double before = processorSeconds();
    Timed t;
    t.wall = seconds(work);
    t.processor = processorSeconds() - before;
    return t;
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

struct NoYield : platform::EventLoop {
    void doEvents() override {}
};

// A view that shows nothing, to tell the page's share of a scan from the scan's own.
struct NullView : IntegrityScanEvents {
    void started() override {}
    void counted(int) override {}
    void entryReached() override {}
    void fileRead(const std::string&) override {}
    void fileDone(int, int) override {}
    void fileResult(const IntegrityFileResult&) override {}
    void finished(const IntegritySummary&) override {}
};

// Refuses to open one file, as a locked or unreadable file would be refused.
struct RefusingFileSystem : platform::FileSystem {
    platform::FileSystem& inner;
    std::string refused;
    RefusingFileSystem(platform::FileSystem& i, std::string r) : inner(i), refused(std::move(r)) {}
    std::unique_ptr<platform::File> open(const std::string& path, platform::OpenMode mode) override {
        if (path == refused) throw platform::RuntimeError(platform::kPermissionDenied, "Permission denied");
        return inner.open(path, mode);
    }
    std::uint64_t fileLength(const std::string& path) override { return inner.fileLength(path); }
    std::optional<std::vector<platform::DirEntry>> listFolder(const std::string& folder) override {
        return inner.listFolder(folder);
    }
    void replaceFile(const std::string& path, std::string_view content) override { inner.replaceFile(path, content); }
    std::unique_ptr<platform::FileUpdateLock> lockForUpdate(const std::string& path) override {
        return inner.lockForUpdate(path);
    }
    bool makePrivate(const std::string& path) override { return inner.makePrivate(path); }
    platform::NameCase nameCase() const override { return inner.nameCase(); }
};

double peakRssMb() {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_maxrss) / 1024.0;
}

struct NullGate : GateView {
    void setCaption(const std::string&) override {}
    void setEnterEnabled(bool) override {}
};

// A Wine-style prefix with C: mapped, an application folder and an empty system folder.
struct Environment {
    fs::path root;
    fs::path system;
    fs::path app;
    platform::linux_env::WindowsEnvironment env;
    platform::linux_env::LinuxFileSystem files{env};
    platform::linux_env::LinuxRuntime runtime{env};
    platform::ProfileWriterOverFiles plain{files};
    platform::BatchingProfileWriter batching{plain, files};
    ui::QtEventLoop events;
    NoYield noYield;
    fakes::FakeDialogs dialogs;
    fakes::FakeRegistry registry;
    fakes::FakeDesktop desktop;
    fakes::FakeMedia media;

    explicit Environment(const fs::path& where)
        : root(where),
          system(where / "drive_c" / "Windows" / "System"),
          app(where / "drive_c" / "Korvalen"),
          env(laidOut(where)) {}

    // The environment reads its drive mapping when it is made, so the folders come first.
    static fs::path laidOut(const fs::path& where) {
        fs::create_directories(where / "drive_c" / "Windows" / "System");
        fs::create_directories(where / "drive_c" / "Korvalen");
        fs::create_directories(where / "dosdevices");
        if (!fs::exists(where / "dosdevices" / "c:"))
            fs::create_directory_symlink("../drive_c", where / "dosdevices" / "c:");
        return where;
    }

    std::unique_ptr<Program> program(bool batched, bool yields = true) {
        auto p = std::make_unique<Program>(Services{
            runtime, yields ? static_cast<platform::EventLoop&>(events) : noYield, files,
            batched ? static_cast<platform::ProfileWriter&>(batching) : plain, dialogs, registry, desktop, media});
        p->state.IntegrityFile = kDb;
        return p;
    }

    void freshDatabase(Program& program) {
        fs::remove(app / "Integrity.dat");
        NullGate gate;
        OpenIntegrityFile(program, gate);
        LoadIntegrityFile(program, kDb);
    }
};

std::uint64_t writeFiles(const fs::path& folder, int count, std::uint64_t minSize, std::uint64_t maxSize,
                         std::uint32_t start) {
    std::mt19937_64 rng(start);
    std::uniform_real_distribution<double> logSize(std::log(double(minSize)), std::log(double(maxSize)));
    std::vector<std::uint64_t> block(std::size_t{1} << 17);
    std::uint64_t total = 0;
    for (int i = 0; i < count; ++i) {
        const auto size = static_cast<std::uint64_t>(std::exp(logSize(rng)));
        char name[32];
        std::snprintf(name, sizeof name, "F%06d.DLL", i);
        std::ofstream out(folder / name, std::ios::binary);
        for (std::uint64_t left = size; left > 0;) {
            const auto n = std::min<std::uint64_t>(left, block.size() * 8);
            for (std::size_t w = 0; w < (n + 7) / 8; ++w) block[w] = rng();
            out.write(reinterpret_cast<const char*>(block.data()), static_cast<std::streamsize>(n));
            left -= n;
        }
        total += size;
    }
    // Written back before anything is timed, so that no figure pays for writing these files.
    ::sync();
    return total;
}

// The reference: every file of the folder read once in 1 MiB pieces. With `crc`, the CRC-32 of
// each piece is taken as well: the least any scan of these files can cost.
std::uint64_t plainRead(const fs::path& folder, bool crc = false) {
    std::vector<std::uint8_t> buffer(std::size_t{1} << 20);
    std::uint64_t sum = 0;
    for (const auto& e : fs::directory_iterator(folder)) {
        const int fd = ::open(e.path().c_str(), O_RDONLY);
        if (fd < 0) continue;
        std::uint32_t reg = 0xFFFFFFFFu;
        for (ssize_t n; (n = ::read(fd, buffer.data(), buffer.size())) > 0;) {
            reg = crc ? crc32::update(reg, buffer.data(), std::size_t(n)) : reg + buffer[0];
        }
        sum += reg;
        ::close(fd);
    }
    return sum;
}

// The integrity page as the program shows it: on the main window the Qt toolkit makes, its tab chosen.
struct ShownPage {
    explicit ShownPage(Program& program) : form(program, toolkit, [] {}) {
        qt().find<QTabBar>("TabStrip1")->setCurrentIndex(4);
    }
    ui::QtWindow& qt() { return static_cast<ui::QtWindow&>(form.window()); }
    void Command5_Click() { form.integrityPage().Command5_Click(); }
    void show() {
        qt().widget()->show();
        QApplication::processEvents();
    }

    ui::QtToolkit toolkit;
    forms::mForm1 form;
};

int countEnding(ShownPage& page, const char* suffix) {
    const auto* list = page.qt().find<ui::ListBox>("List1");
    int n = 0;
    for (int k = 0; k < list->count(); ++k)
        n += list->model()->index(k, 0).data().toString().endsWith(QLatin1String(suffix));
    return n;
}

// Every matching file read as the scan reads it, through the program's own file layer (path
// mapping, channels), without the CRC.
std::uint64_t layerRead(Program& program) {
    std::vector<char> buffer(std::size_t{1} << 18);
    std::uint64_t sum = 0;
    for (const auto& e : ListFolder(program.services.files, std::string(kSystemFolder), platform::kAttrDirectory)) {
        if (e.name == "." || e.name == "..") continue;
        const std::string path = std::string(kSystemFolder) + e.name;
        const int ch = program.channels.freeFile();
        program.channels.open(ch, path, platform::OpenMode::BinaryRead);
        sum += program.channels.lof(ch);
        for (std::size_t n; (n = program.channels.read(ch, buffer.data(), buffer.size())) > 0;)
            sum += std::uint8_t(buffer[0]);
        program.channels.close(ch);
    }
    return sum;
}

// Medians over the rounds; the ratios are each round's scan against the plain read of the same
// round, so that the machine's load, which moves between rounds, cancels out.
struct ScanFigures {
    double read, first, second, layer = 0, core = 0, readCrc = 0, readCrcRatio = 0, firstRatio = 0, secondRatio = 0;
};

std::vector<double> ratios(const std::vector<double>& a, const std::vector<double>& b) {
    std::vector<double> out;
    for (std::size_t i = 0; i < a.size() && i < b.size(); ++i) out.push_back(a[i] / b[i]);
    return out;
}

// Rounds of: plain read, first scan after a fresh build (every file saved), second (every file passed).
ScanFigures scanRounds(Environment& e, int files, int rounds, bool batched) {
    auto program = e.program(batched);
    ShownPage page(*program);
    if (showPage) page.show();
    std::vector<double> read, readCrc, first, second;
    volatile std::uint64_t sink = 0;
    for (int r = 0; r < rounds; ++r) {
        e.freshDatabase(*program);
        read.push_back(seconds([&] { sink = sink + plainRead(e.system); }));
        readCrc.push_back(seconds([&] { sink = sink + plainRead(e.system, true); }));
        first.push_back(seconds([&] { page.Command5_Click(); }));
        if (countEnding(page, " -> Saved") != files) std::fprintf(stderr, "first scan: not every file saved\n");
        second.push_back(seconds([&] { page.Command5_Click(); }));
        if (countEnding(page, " -> Passed") != files) std::fprintf(stderr, "second scan: not every file passed\n");
    }
    // Where a second scan's time goes: the file layer alone, and the scan without the page.
    std::vector<double> layer, core;
    auto bare = e.program(batched, false);
    bare->state.IntegrityFile = kDb;
    LoadIntegrityFile(*bare, kDb);
    NullView view;
    for (int r = 0; r < rounds; ++r) {
        layer.push_back(seconds([&] { sink = sink + layerRead(*bare); }));
        core.push_back(seconds([&] { RunIntegrityCheck(*bare, view, ".DLL", "..."); }));
    }
    return {median(read),
            median(first),
            median(second),
            median(layer),
            median(core),
            median(readCrc),
            median(ratios(readCrc, read)),
            median(ratios(first, read)),
            median(ratios(second, read))};
}

void printScan(const char* what, int files, double bytes, const ScanFigures& f) {
    std::printf(
        "%-34s %7d files %8.1f MB | plain read %8.3f s | first scan %8.3f s (%5.2fx) | second scan %8.3f s (%5.2fx)\n",
        what, files, bytes / 1e6, f.read, f.first, f.firstRatio, f.second, f.secondRatio);
    std::printf(
        "%-34s per file: read %7.1f us, first %7.1f us, second %7.1f us | second scan without the page %7.3f s,"
        " file layer alone %7.3f s, plain read with CRC %7.3f s (%5.2fx)\n",
        "", f.read / files * 1e6, f.first / files * 1e6, f.second / files * 1e6, f.core, f.layer, f.readCrc,
        f.readCrcRatio);
}

// ---- One row of the goals: the scan through the page against its floor, round by round ----

std::vector<fs::path> filesOf(const fs::path& folder) {
    std::vector<fs::path> files;
    for (const auto& e : fs::directory_iterator(folder)) files.push_back(e.path());
    std::sort(files.begin(), files.end());
    return files;
}

// How a cold figure is made: the whole system's caches dropped (pages, and the folder entries and
// inodes that make opening a file cost a disk read too), where this process may; else the files'
// pages alone.
enum class Drop { System, Files };
Drop dropKind = ::access("/proc/sys/vm/drop_caches", W_OK) == 0 ? Drop::System : Drop::Files;

// Drops the files from memory, as if the disk had not been read since boot. The files were synced
// when written, so nothing dirty stays behind.
void evict(const std::vector<fs::path>& files) {
    if (dropKind == Drop::System) {
        ::sync();
        if (std::FILE* drop = std::fopen("/proc/sys/vm/drop_caches", "w")) {
            std::fputs("3\n", drop);
            std::fclose(drop);
            return;
        }
    }
    for (const auto& f : files) {
        const int fd = ::open(f.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) continue;
        ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
        ::close(fd);
    }
}

// The floors: each file opened, read in 1 MiB read() calls to its end and closed, one file after
// another; with `crc`, ISA-L's CRC-32 of every piece as well.
std::uint64_t readFloor(const std::vector<fs::path>& files, bool crc) {
    static std::vector<std::uint8_t> buffer(std::size_t{1} << 20);
    std::uint64_t sum = 0;
    for (const auto& f : files) {
        const int fd = ::open(f.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) continue;
        std::uint32_t reg = 0;
        for (ssize_t n; (n = ::read(fd, buffer.data(), buffer.size())) > 0;) {
            reg = crc ? crc32_gzip_refl(reg, buffer.data(), std::uint64_t(n)) : reg + buffer[0];
        }
        sum += reg;
        ::close(fd);
    }
    return sum;
}

// What the disk gives to several plain readers at once, each taking the next file: a reference
// for cold rows, where one reader leaves the disk idle between its requests.
void readFloorParallel(const std::vector<fs::path>& files, unsigned readers) {
    std::atomic<std::size_t> next{0};
    std::vector<std::thread> threads;
    for (unsigned t = 0; t < readers; ++t) {
        threads.emplace_back([&] {
            std::vector<std::uint8_t> buffer(std::size_t{1} << 20);
            for (std::size_t i; (i = next++) < files.size();) {
                const int fd = ::open(files[i].c_str(), O_RDONLY | O_CLOEXEC);
                if (fd < 0) continue;
                while (::read(fd, buffer.data(), buffer.size()) > 0) {
                }
                ::close(fd);
            }
        });
    }
    for (auto& t : threads) t.join();
}

double heapInUseMb() { return double(::mallinfo2().uordblks) / (1024.0 * 1024.0); }

double currentRssMb() {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);) {
        if (line.rfind("VmRSS:", 0) == 0) return std::atof(line.c_str() + 6) / 1024.0;
    }
    return 0;
}

// A folder of generated files with the page over it, its database holding every file (one scan
// made the records), ready for second scans.
struct ScannedFolder {
    Environment env;
    std::unique_ptr<Program> program;
    std::unique_ptr<ShownPage> page;
    std::vector<fs::path> files;
    double bytes = 0;
    double idleMb = 0;

    // With `recordElsewhere`, the records are made by a scan in a child process, so that this
    // process starts as the program does over a database that holds them, and its peak memory is
    // that of second scans alone.
    ScannedFolder(const fs::path& where, int count, std::uint64_t minSize, std::uint64_t maxSize,
                  std::uint32_t firstRandom, bool recordElsewhere = false)
        : env(where) {
        bytes = double(writeFiles(env.system, count, minSize, maxSize, firstRandom));
        files = filesOf(env.system);
        program = env.program(true);
        if (recordElsewhere) {
            const pid_t child = ::fork();
            if (child == 0) {
                // No Qt here: a forked process has only this thread.
                auto bare = env.program(true, false);
                env.freshDatabase(*bare);
                NullView view;
                RunIntegrityCheck(*bare, view, ".DLL", "...");
                ::_exit(0);
            }
            int status = 0;
            ::waitpid(child, &status, 0);
            LoadIntegrityFile(*program, kDb);
        }
        page = std::make_unique<ShownPage>(*program);
        if (showPage) page->show();
        if (!recordElsewhere) env.freshDatabase(*program);
        QApplication::processEvents();
        idleMb = peakRssMb();
        page->Command5_Click();
        const char* first = recordElsewhere ? " -> Passed" : " -> Saved";
        if (countEnding(*page, first) != count) std::fprintf(stderr, "first scan: not every file%s\n", first);
    }

    // `korvalen --check dll` over the same folder and database, without the page: the command's
    // own procedure in this process, its output kept in memory.
    double secondCheck() {
        if (!checker) {
            checker = env.program(true, false);
            LoadIntegrityFile(*checker, kDb);
        }
        fakes::FakeConsole console;
        const double t = seconds([&] { cli::RunCheckCommand(*checker, console, {"dll"}, CommandLine::Format::Text); });
        std::size_t passed = 0;
        for (std::size_t at = 0; (at = console.out.find("Passed\t", at)) != std::string::npos; ++at) ++passed;
        if (passed != files.size()) std::fprintf(stderr, "second check: not every file passed\n");
        return t;
    }
    std::unique_ptr<Program> checker;

    double secondScan() {
        const double t = seconds([&] { page->Command5_Click(); });
        if (countEnding(*page, " -> Passed") != int(files.size())) {
            std::fprintf(stderr, "second scan: not every file passed\n");
        }
        return t;
    }
};

struct Rounds {
    std::vector<double> read, readCrc, scan, check, readParallel;
    // Processor time of the cold scan and of the parallel readers, all threads: on a machine with
    // few cores it tells whether they waited for the disk or for a processor.
    std::vector<double> scanProcessor, parallelProcessor;
};

Rounds interleaved(ScannedFolder& f, int rounds, bool cold) {
    Rounds r;
    volatile std::uint64_t sink = 0;
    for (int i = 0; i < rounds; ++i) {
        if (cold) evict(f.files);
        r.read.push_back(seconds([&] { sink = sink + readFloor(f.files, false); }));
        if (cold) evict(f.files);
        r.readCrc.push_back(seconds([&] { sink = sink + readFloor(f.files, true); }));
        if (cold) evict(f.files);
        double wall = 0;  // the scan's own, without the check of its results
        const Timed scan = timed([&] { wall = f.secondScan(); });
        r.scan.push_back(wall);
        r.scanProcessor.push_back(scan.processor);
        if (cold) evict(f.files);
        r.check.push_back(f.secondCheck());
        if (cold) {
            evict(f.files);
            const Timed parallel = timed([&] { readFloorParallel(f.files, 8); });
            r.readParallel.push_back(parallel.wall);
            r.parallelProcessor.push_back(parallel.processor);
        }
    }
    return r;
}

void printRow(const char* row, const ScannedFolder& f, const Rounds& r, bool cold) {
    const double n = double(f.files.size());
    std::printf("%s: %zu files, %.1f MB, %s, median of %zu rounds\n", row, f.files.size(), f.bytes / 1e6,
                cold ? (dropKind == Drop::System ? "cold (the system's caches dropped before every figure)"
                                                 : "cold (the files' pages dropped before every figure)")
                     : "hot",
                r.scan.size());
    std::printf("  read floor       %8.3f s  %7.2f us/file\n", median(r.read), median(r.read) / n * 1e6);
    std::printf("  read+CRC floor   %8.3f s  %7.2f us/file  (ISA-L crc32_gzip_refl)\n", median(r.readCrc),
                median(r.readCrc) / n * 1e6);
    if (!r.readParallel.empty()) {
        std::printf("  read, 8 readers  %8.3f s  %7.2f us/file  (%.2fx the read floor)\n", median(r.readParallel),
                    median(r.readParallel) / n * 1e6, median(ratios(r.readParallel, r.read)));
        std::printf("                   processor %.3f s, %.2f of %u cores\n", median(r.parallelProcessor),
                    median(ratios(r.parallelProcessor, r.readParallel)), std::thread::hardware_concurrency());
    }
    std::printf("  second scan      %8.3f s  %7.2f us/file\n", median(r.scan), median(r.scan) / n * 1e6);
    if (!r.scanProcessor.empty() && cold) {
        std::printf("                   processor %.3f s, %.2f of %u cores\n", median(r.scanProcessor),
                    median(ratios(r.scanProcessor, r.scan)), std::thread::hardware_concurrency());
    }
    std::printf("  ratio: %.2fx the read+CRC floor, %.2fx the read floor\n", median(ratios(r.scan, r.readCrc)),
                median(ratios(r.scan, r.read)));
    std::printf("  second --check   %8.3f s  %7.2f us/file  (no page)\n", median(r.check), median(r.check) / n * 1e6);
    std::printf("  ratio: %.2fx the read+CRC floor, %.2fx the page's scan\n", median(ratios(r.check, r.readCrc)),
                median(ratios(r.check, r.scan)));
}

int runRow(const std::string& row, const fs::path& root, int rounds, int mixed, int maxKib, int tiny) {
    const bool cold = row.ends_with("-cold");
    if (row == "tiny-hot" || row == "tiny-cold") {
        ScannedFolder f(root / "tiny", tiny, 64, 1024, 2);
        printRow(row.c_str(), f, interleaved(f, rounds, cold), cold);
    } else if (row == "mixed-hot" || row == "mixed-cold") {
        ScannedFolder f(root / "mixed", mixed, 1024, std::uint64_t(maxKib) << 10, 1);
        printRow(row.c_str(), f, interleaved(f, rounds, cold), cold);
    } else if (row == "tiny-100k") {
        // Memory first, while nothing else has been scanned in this process.
        const double start = currentRssMb();
        ScannedFolder big(root / "big", tiny * 5, 64, 1024, 2, true);
        const double afterFirst = currentRssMb();
        big.secondScan();
        const double peak = peakRssMb();
        const double bigIdle = big.idleMb;
        const double afterSecond = currentRssMb();
        const double heapBefore = heapInUseMb();
        big.page->form.integrityPage().clearList();
        const double listBytes = heapBefore - heapInUseMb();
        big.secondScan();
        ScannedFolder small(root / "small", tiny / 2, 64, 1024, 4);
        std::vector<double> perSmall, perBig;
        for (int i = 0; i < rounds; ++i) {
            perSmall.push_back(small.secondScan() / double(small.files.size()));
            perBig.push_back(big.secondScan() / double(big.files.size()));
        }
        std::printf("%s: hot, median of %d rounds (interleaved)\n", row.c_str(), rounds);
        std::printf("  second scan %7zu files  %7.2f us/file\n", small.files.size(), median(perSmall) * 1e6);
        std::printf("  second scan %7zu files  %7.2f us/file\n", big.files.size(), median(perBig) * 1e6);
        std::printf("  ratio: %.2fx the per-file cost at %zu files\n", median(ratios(perBig, perSmall)),
                    small.files.size());
        std::printf(
            "  peak memory %.1f MB over idle (%.1f MB with the page shown and the database loaded; process"
            " started at %.1f MB)\n",
            peak - bigIdle, bigIdle, start);
        std::printf(
            "  in use: %.1f MB over idle after one scan, %.1f MB after two, of which the list's %zu lines"
            " hold %.1f MB of heap\n",
            afterFirst - bigIdle, afterSecond - bigIdle, big.files.size() + 1, listBytes);
    } else {
        std::fprintf(stderr, "unknown row %s\n", row.c_str());
        return 2;
    }
    return 0;
}
}  // namespace

int main(int argc, char** argv) {
    if (std::getenv("QT_QPA_PLATFORM") == nullptr) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    int mixed = 2000, tiny = 20000, rounds = 3, dbMb = 100, perRecordFiles = 2000, bigGib = 4, maxKib = 4096;
    std::string row;
    fs::path dir = fs::temp_directory_path();
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string a = argv[i];
        if (a == "--files") mixed = std::atoi(argv[i + 1]);
        else if (a == "--tiny") tiny = std::atoi(argv[i + 1]);
        else if (a == "--rounds") rounds = std::atoi(argv[i + 1]);
        else if (a == "--db-mb") dbMb = std::atoi(argv[i + 1]);
        else if (a == "--per-record-files") perRecordFiles = std::atoi(argv[i + 1]);
        else if (a == "--dir") dir = argv[i + 1];
        else if (a == "--big-gib") bigGib = std::atoi(argv[i + 1]);
        else if (a == "--show") showPage = std::atoi(argv[i + 1]) != 0;
        else if (a == "--row") row = argv[i + 1];
        else if (a == "--max-kib") maxKib = std::atoi(argv[i + 1]);
        else if (a == "--drop") dropKind = std::string(argv[i + 1]) == "files" ? Drop::Files : Drop::System;
    }
    QApplication app(argc, argv);
    std::string pattern = (dir / "korvalen-scan-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) {
        std::perror("mkdtemp");
        return 1;
    }
    const fs::path root = pattern;
    if (!row.empty()) {
        const int status = runRow(row, root, rounds, mixed, maxKib, tiny);
        fs::remove_all(root);
        return status;
    }
    std::printf("Scan benchmark in %s, medians of %d rounds, CRC-32 path %s\n", root.c_str(), rounds,
                crc32::implementationName(crc32::currentImplementation()));

    if (bigGib > 0) {
        // One sparse file of bigGib GiB, read and then refused: memory must stay flat either way.
        // Measured first, while the process's peak is still small.
        Environment e(root / "big");
        const fs::path big = e.system / "HUGE.DLL";
        std::ofstream(big).close();
        fs::resize_file(big, std::uint64_t(bigGib) << 30);
        RefusingFileSystem refusing(e.files, std::string(kSystemFolder) + "HUGE.DLL");
        platform::ProfileWriterOverFiles refusingPlain(refusing);
        for (const bool readable : {true, false}) {
            Program program(Services{e.runtime, e.events,
                                     readable ? static_cast<platform::FileSystem&>(e.files) : refusing,
                                     readable ? static_cast<platform::ProfileWriter&>(e.plain) : refusingPlain,
                                     e.dialogs, e.registry, e.desktop, e.media});
            program.state.IntegrityFile = kDb;
            e.freshDatabase(program);
            ShownPage page(program);
            volatile std::uint64_t sink = 0;
            plainRead(e.system);  // warm, as for every other figure
            const double read = readable ? seconds([&] { sink = sink + plainRead(e.system); }) : 0.0;
            const double before = peakRssMb();
            const double t = seconds([&] { page.Command5_Click(); });
            const double after = peakRssMb();
            std::printf(
                "%d GiB sparse file, %-10s | scan %7.3f s (plain read %7.3f s) | peak memory %7.1f MB before, "
                "%7.1f MB after\n",
                bigGib, readable ? "readable" : "unreadable", t, read, before, after);
        }
        fs::remove(big);
    }
    if (mixed > 0) {
        Environment e(root / "mixed");
        const double bytes = double(writeFiles(e.system, mixed, 1024, 4u << 20, 1));
        plainRead(e.system);  // the same warm page cache for every figure
        printScan("mixed sizes, batched records", mixed, bytes, scanRounds(e, mixed, rounds, true));
        if (perRecordFiles > 0) {
            // The same first scan with every record rewriting and syncing the database on its own.
            Environment p(root / "per-record");
            const double b = double(writeFiles(p.system, perRecordFiles, 1024, 4u << 20, 1));
            plainRead(p.system);
            printScan("mixed sizes, one rewrite per record", perRecordFiles, b,
                      scanRounds(p, perRecordFiles, 1, false));
        }
    }
    for (const int n : {tiny / 4, tiny}) {
        if (n <= 0) continue;
        Environment e(root / ("tiny" + std::to_string(n)));
        const double bytes = double(writeFiles(e.system, n, 64, 1024, 2));
        plainRead(e.system);
        printScan("tiny files, batched records", n, bytes, scanRounds(e, n, rounds, true));
    }

    if (dbMb > 0) {
        // A database of five sections, about dbMb MB, read and looked up as a scan does.
        Environment e(root / "bigdb");
        auto program = e.program(true);
        std::string text = "//Do not edit this file\r\n//This file contains the Integrity Checker Data\r\n\r\n";
        const char* sections[] = {"DLL", "DRV", "386", "SYS", "OCX"};
        const std::size_t perSection = std::size_t(dbMb) * 1000000 / 5 / 24;
        for (const char* s : sections) {
            text += std::string("[") + s + "]\r\n";
            char line[64];
            for (std::size_t i = 0; i < perSection; ++i) {
                std::snprintf(line, sizeof line, "F%07zu.%s=JJJJJJJJ*E\r\n", i, s);
                text += line;
            }
            text += "NULL*E\r\n";
        }
        std::ofstream(e.app / "Integrity.dat", std::ios::binary) << text;
        std::vector<double> load;
        for (int r = 0; r < rounds; ++r) load.push_back(seconds([&] { LoadIntegrityFile(*program, kDb); }));
        std::mt19937 rng(3);
        std::vector<std::string> keys;
        for (int i = 0; i < 20000; ++i) {
            char name[32];
            std::snprintf(name, sizeof name, "F%07u.DLL", unsigned(rng() % perSection));
            keys.push_back(name);
        }
        std::size_t found = 0;
        const double indexed = seconds([&] {
            for (const auto& k : keys) found += !GetIntegrityValue(*program, k, "DLL").empty();
        });
        const int literalCount = 20;
        const double literal = seconds([&] {
            for (int i = 0; i < literalCount; ++i) {
                found += LiteralIntegrityValue(program->state.IntegritySectionText[0], "DLL", keys[std::size_t(i)],
                                               platform::NameCase::Significant)
                             .has_value();
            }
        });
        std::printf(
            "database %5.1f MB, %zu records | load %7.3f s | lookup with index %7.2f us | literal search %9.1f us"
            " (%zu found)\n",
            double(text.size()) / 1e6, perSection * 5, median(load), indexed / keys.size() * 1e6,
            literal / literalCount * 1e6, found);
    }
    fs::remove_all(root);
    return 0;
}
