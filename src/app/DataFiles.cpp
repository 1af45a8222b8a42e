#include "app/DataFiles.h"

namespace korvalen {

void PrepareDataFiles(Program& program) {
    auto& files = program.services.files;
    for (const std::string* path : {&program.state.PasswordFile, &program.state.IntegrityFile}) {
        // A leftover of the password file holds the scrambled password: it must not linger.
        files.removeStaleTemporaries(*path);
        // A link is neither followed nor replaced. Followed, it would let whoever made it have the
        // program read, write or change the mode of any file; replaced, it would silently drop
        // the user's password or database wherever the link led. The user decides.
        if (files.isLink(*path)) {
            throw DataFileRefused("Korvalen will not use " + program.services.runtime.pathForUser(*path) +
                                  ": it is a link to another file.\r" +
                                  "Put the file itself in its place, or remove the link, and start Korvalen again.");
        }
        // The same for a file another user owns or can reach by a name of its own: its owner could
        // read the password's scramble or set one the gate would accept.
        if (files.isShared(*path)) {
            throw DataFileRefused("Korvalen will not use " + program.services.runtime.pathForUser(*path) +
                                  ": it belongs to another user or has a second name (a hard link).\r" +
                                  "Put a file of your own in its place, or remove its other names, and start "
                                  "Korvalen again.");
        }
    }
}

}  // namespace korvalen
