#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace korvalen {

// What the scan found for one file.
enum class IntegrityStatus {
    Passed,      // read, and its checksum is the recorded one
    Failed,      // read, and its checksum differs from the recorded one
    Saved,       // read, and not recorded before: its checksum is recorded now
    Unreadable,  // could not be opened or read: its record is left as it is
    Missing,     // recorded with a checksum, and no longer in the folder
};
constexpr int kIntegrityStatusCount = 5;

// "Passed", "Failed", "Saved", "Unreadable" or "Missing".
std::string_view IntegrityStatusName(IntegrityStatus status);

struct IntegrityFileResult {
    std::string name;  // as the folder lists it, or as the database records it (Missing)
    IntegrityStatus status = IntegrityStatus::Passed;
    std::optional<std::string> recorded;  // the recorded checksum (Passed, Failed, Missing)
    std::optional<std::string> found;     // the checksum read (Passed, Failed, Saved)
};

// Files listed, by status.
struct IntegrityCounts {
    std::array<int, kIntegrityStatusCount> byStatus{};
    int& operator[](IntegrityStatus s) { return byStatus[static_cast<std::size_t>(s)]; }
    int operator[](IntegrityStatus s) const { return byStatus[static_cast<std::size_t>(s)]; }
};

struct IntegritySummary {
    IntegrityCounts counts;
    double elapsedSeconds = 0;
};

// What the scan reports as it goes, in this order: started, counted, then for each entry of the
// folder's listing `entryReached` and, for a file of the test, `fileRead`, `fileDone` and (unless
// a stop comes first) `fileResult`; then a `fileResult` per Missing file and `finished`. A stop
// ends the reports wherever it is seen; `finished` then never comes.
class IntegrityScanEvents {
public:
    virtual ~IntegrityScanEvents() = default;
    virtual void started() = 0;
    // The files of the test the folder holds, counted before they are read.
    virtual void counted(int files) = 0;
    virtual void entryReached() = 0;
    virtual void fileRead(const std::string& name) = 0;
    // `done` files of `total` read; done stays within total when total is above 0.
    virtual void fileDone(int done, int total) = 0;
    virtual void fileResult(const IntegrityFileResult& result) = 0;
    virtual void finished(const IntegritySummary& summary) = 0;
};

}  // namespace korvalen
