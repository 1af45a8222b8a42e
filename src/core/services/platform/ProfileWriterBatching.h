#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "platform/FileSystem.h"
#include "platform/ProfileWriter.h"

namespace korvalen::platform {

struct ProfileWrite {
    std::string section;
    std::string key;
    std::string value;
};

// The text that ApplyProfileWrite gives when applied once per write, in order, computed in one
// pass over the text instead of one pass per write.
std::string ApplyProfileWrites(std::string_view text, const std::vector<ProfileWrite>& writes, NameCase keyCase);

// A profile writer that can hold the writes to one file in memory and put them into the file in
// one atomic replacement. Writes to other files, and all writes while nothing is held, go to the
// inner writer unchanged.
//
// Why: each write of the plain writer rewrites and syncs the whole file, so a scan that records
// thousands of files spends its time rewriting the database. Held writes are committed every
// kCommitEvery writes, when the scan ends and when it is stopped. A crash in between loses at most
// the records held since the last commit; the file is then the last committed version, whole, and
// the lost records read as not yet recorded, so the next scan records them again. A commit that
// fails (a full disk) is tried again with the next batch, not at every write after it: each try
// rewrites the whole file.
class BatchingProfileWriter : public ProfileWriter {
public:
    static constexpr std::size_t kCommitEvery = 1000;

    BatchingProfileWriter(ProfileWriter& inner, FileSystem& files) : inner_(inner), files_(files) {}

    int WritePrivateProfileStringA(const std::string& section, const std::string& key, const std::string& value,
                                   const std::string& file) override;
    BatchingProfileWriter* batching() override { return this; }

    // Starts holding the writes to `file` (compared without regard to letter case). Nesting
    // counts: holding stops when every begin has its end.
    void begin(const std::string& file);
    // Puts the held writes into the file. False when that fails; the writes are then kept for the
    // next commit.
    bool commit();
    // Commits and, with the last end, stops holding; writes that still cannot be committed are
    // dropped, as a failed write of the plain writer would be. Returns how many writes were
    // dropped or are still held for want of a commit; none when all reached the file.
    std::size_t end();

    bool holding() const { return depth_ > 0; }
    std::size_t pending() const { return pending_.size(); }
    int commits() const { return commits_; }

private:
    ProfileWriter& inner_;
    FileSystem& files_;
    std::string file_;
    int depth_ = 0;
    int commits_ = 0;
    std::size_t commitAt_ = kCommitEvery;  // the number of held writes that starts a commit
    std::vector<ProfileWrite> pending_;
};

// Holds the writes to `file` for as long as it lives, when the given profile writer can hold them.
class ProfileBatchScope {
public:
    ProfileBatchScope(ProfileWriter& writer, const std::string& file);
    ~ProfileBatchScope();
    ProfileBatchScope(const ProfileBatchScope&) = delete;
    ProfileBatchScope& operator=(const ProfileBatchScope&) = delete;

    // Ends the hold now; false when held writes could not be put into the file.
    bool close();
    // How many held writes the close could not put into the file.
    std::size_t unwritten() const { return unwritten_; }

private:
    BatchingProfileWriter* batching_;
    std::size_t unwritten_ = 0;
};

// Commits the held writes of the writer when it holds any; true when nothing is left held.
bool CommitHeldProfileWrites(ProfileWriter& writer);

}  // namespace korvalen::platform
