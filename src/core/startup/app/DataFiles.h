#pragma once

#include <optional>
#include <string>

#include "app/Program.h"
#include "platform/RuntimeError.h"

namespace korvalen {

// A data file's path holds something the program will not use. The text is the whole message for
// the user.
class DataFileRefused : public platform::RuntimeError {
public:
    explicit DataFileRefused(const std::string& message)
        : platform::RuntimeError(platform::kPathFileAccessError, message) {}
};

// Why a data file's path will not be used, for the user: `reason` is one sentence naming the path
// ("Korvalen will not use ...: it is a link to another file."), `remedy` what to do before starting again.
struct DataFileRefusal {
    std::string reason;
    std::string remedy;
};
// nullopt when the path may be used: nothing is there yet, or a file (not a link, not a folder).
std::optional<DataFileRefusal> RefusalOf(Program& program, const std::string& path);

// Readies the two data files before anything reads or writes them: removes the temporary files
// that an interrupted write left beside them, and refuses a link or a folder at either path, or a
// file another user owns or reaches by a hard link (DataFileRefused).
void PrepareDataFiles(Program& program);

}  // namespace korvalen
