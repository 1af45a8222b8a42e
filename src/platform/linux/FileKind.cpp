/*
 * Turns the file type bits of a stat mode into words for a message, testing each kind in turn.
 */
#include "platform/linux/FileKind.h"

#include <sys/stat.h>

namespace korvalen::platform::linux_env {

std::string fileKindName(mode_t mode) {
    if (S_ISREG(mode)) return "a file";
    if (S_ISDIR(mode)) return "a folder";
    if (S_ISFIFO(mode)) return "a FIFO";
    if (S_ISCHR(mode)) return "a character device";
    if (S_ISBLK(mode)) return "a block device";
    if (S_ISSOCK(mode)) return "a socket";
    // Matches only a mode taken from lstat or another call that does not follow links.
    if (S_ISLNK(mode)) return "a symbolic link";
    return "something other than a file";
}

}  // namespace korvalen::platform::linux_env
