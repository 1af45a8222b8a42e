#!/usr/bin/env python3
"""Makes a clang compile database for the Windows-only sources from the MinGW build's.

    windows-lint-database.py BUILD/windows/compile_commands.json OUT-FOLDER

clang-tidy parses them as clang targeting MinGW-w64 with MinGW's own libstdc++ headers; the GCC-only
flags (and resource scripts) are left out.
"""

import json
import os
import re
import shlex
import sys

GCC_ONLY = {"-Wduplicated-cond", "-Wlogical-op", "-Wa,-muse-unaligned-vector-move"}
WINDOWS_ONLY = re.compile(r"/(src|tests)/(platform|ui|hosts)/win32/.*\.cpp$")


def main():
    source, out = sys.argv[1], sys.argv[2]
    with open(source) as f:
        entries = json.load(f)
    libstdcxx = "/usr/lib/gcc/x86_64-w64-mingw32/12-posix/include/c++"
    made = []
    for entry in entries:
        if not WINDOWS_ONLY.search(entry["file"]):
            continue
        args = [a for a in shlex.split(entry["command"]) if a not in GCC_ONLY and not a.endswith("ccache")]
        args[0] = "clang++"
        args[1:1] = ["--target=x86_64-w64-mingw32", "-Wno-unknown-warning-option",
                     "-isystem", libstdcxx, "-isystem", libstdcxx + "/x86_64-w64-mingw32",
                     "-isystem", libstdcxx + "/backward"]
        made.append(dict(entry, command=shlex.join(args)))
    os.makedirs(out, exist_ok=True)
    with open(os.path.join(out, "compile_commands.json"), "w") as f:
        json.dump(made, f, indent=1)


if __name__ == "__main__":
    main()
