#include "app/DataFiles.h"

namespace korvalen {

std::optional<DataFileRefusal> RefusalOf(Program& program, const std::string& path) {
    // A link is neither followed nor replaced. Followed, it would let whoever made it have the
    // program read, write or change the mode of any file; replaced, it would silently drop
    // the user's password or database wherever the link led. The user decides.
    if (program.services.files.isLink(path)) {
        return DataFileRefusal{
            "Korvalen will not use " + program.services.runtime.pathForUser(path) + ": it is a link to another file.",
            "Put the file itself in its place, or remove the link, and start Korvalen again."};
    }
    // The same for a file another user owns or can reach by a name of its own: its owner could
    // read the password's scramble or set one the gate would accept.
    if (program.services.files.isShared(path)) {
        return DataFileRefusal{"Korvalen will not use " + program.services.runtime.pathForUser(path) +
                                   ": it belongs to another user or has a second name (a hard link).",
                               "Put a file of your own in its place, or remove its other names, and start "
                               "Korvalen again."};
    }
    // A folder at the name would have every open fail, and the message would blame the folder
    // around it, which is fine.
    if (program.services.files.listFolder(path)) {
        return DataFileRefusal{
            "Korvalen will not use " + program.services.runtime.pathForUser(path) + ": it is a folder, not a file.",
            "Move or rename the folder, and start Korvalen again."};
    }
    return std::nullopt;
}

void PrepareDataFiles(Program& program) {
    auto& files = program.services.files;
    for (const std::string* path : {&program.state.PasswordFile, &program.state.IntegrityFile}) {
        // A leftover of the password file holds the scrambled password: it must not linger.
        files.removeStaleTemporaries(*path);
        if (const auto refusal = RefusalOf(program, *path))
            throw DataFileRefused(refusal->reason + "\r" + refusal->remedy);
    }
}

}  // namespace korvalen
