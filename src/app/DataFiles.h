#pragma once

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

// Readies the two data files before anything reads or writes them: removes the temporary files
// that an interrupted write left beside them, and refuses a link at either path, or a file another
// user owns or reaches by a hard link (DataFileRefused).
void PrepareDataFiles(Program& program);

}  // namespace korvalen
