#!/usr/bin/env python3
"""Runs clang-tidy over the files of a compile database, skipping files already found clean.

    tidy-cached.py DATABASE-FOLDER FILE-REGEX [--checks=CHECKS] [--jobs=N]

A file's result is kept under ~/.cache/korvalen-tidy (or $KORVALEN_TIDY_CACHE) by a hash of what
decides it: its preprocessed text with comments and macro definitions (so a NOLINT or a macro counts),
its compile command, the .clang-tidy file, the checks given here and clang-tidy's version. Only clean
results are kept: a file with findings is linted again on every run. The clone's own path is taken out
of the hash, so clones in other folders share the cache. Prints the findings; exits 1 if any.
"""

import concurrent.futures
import hashlib
import json
import os
import re
import shlex
import subprocess
import sys


def tidy_version():
    return subprocess.run(["clang-tidy", "--version"], capture_output=True, text=True, check=True).stdout


def preprocessor_args(entry):
    args = entry["arguments"] if "arguments" in entry else shlex.split(entry["command"])
    kept, skip = [], False
    for arg in args:
        if skip:
            skip = False
            continue
        if arg in ("-o", "-MF", "-MT", "-MQ"):
            skip = True
            continue
        if arg in ("-c", "-MD", "-MMD") or arg.startswith("-o"):
            continue
        kept.append(arg)
    return kept + ["-E", "-C", "-dD", "-o", "-"]


def cache_key(entry, root, settings):
    done = subprocess.run(preprocessor_args(entry), cwd=entry["directory"], capture_output=True)
    if done.returncode != 0:
        return None  # let clang-tidy report why the file does not parse
    digest = hashlib.sha256(settings)
    digest.update(entry.get("command", " ".join(entry.get("arguments", []))).replace(root, "@ROOT@").encode())
    digest.update(done.stdout.replace(root.encode(), b"@ROOT@"))
    return digest.hexdigest()


def lint(entry, database, checks, root, settings, cache):
    key = cache_key(entry, root, settings)
    if key and os.path.exists(os.path.join(cache, key)):
        return entry["file"], True, ""
    command = ["clang-tidy", "--quiet", "-p", database, entry["file"]]
    if checks:
        command.insert(1, "--checks=" + checks)
    done = subprocess.run(command, capture_output=True, text=True)
    clean = done.returncode == 0
    if clean and key:
        with open(os.path.join(cache, key), "w"):
            pass
    noise = re.compile(r"^([0-9]+ warnings?( and [0-9]+ errors?)? generated|Suppressed|Use -header-filter)")
    output = "".join(line for line in (done.stdout + done.stderr).splitlines(True) if not noise.match(line))
    return entry["file"], clean, output


def main():
    database, pattern = sys.argv[1], re.compile(sys.argv[2])
    options = dict(a[2:].split("=", 1) for a in sys.argv[3:])
    checks = options.get("checks", "")
    jobs = int(options.get("jobs", os.cpu_count() or 1))
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    cache = os.environ.get("KORVALEN_TIDY_CACHE", os.path.expanduser("~/.cache/korvalen-tidy"))
    os.makedirs(cache, exist_ok=True)
    with open(os.path.join(root, ".clang-tidy"), "rb") as f:
        settings = f.read() + checks.encode() + tidy_version().encode()

    with open(os.path.join(database, "compile_commands.json")) as f:
        entries = [e for e in json.load(f) if pattern.search(os.path.join(e["directory"], e["file"]))]
    failed = 0
    with concurrent.futures.ThreadPoolExecutor(jobs) as pool:
        for name, clean, output in pool.map(lambda e: lint(e, database, checks, root, settings, cache), entries):
            if not clean:
                failed += 1
                print(f"--- {name}\n{output}", end="" if output.endswith("\n") else "\n")
    print(f"clang-tidy: {len(entries)} files, {failed} with findings", file=sys.stderr)
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
