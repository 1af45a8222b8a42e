#!/usr/bin/env python3
"""Time of `korvalen --autoruns --all` over an offline installation with a SOFTWARE and a SYSTEM hive
of real size, beside `hivexregedit --export` of the same hives: whole, and only the keys the listing
reads (one export per key, as a script would do it). Rounds are interleaved; prints the medians side
by side and the listing's time over each export's.

    python3 bench/autostart/full_listing_time.py --linux build/release/src/korvalen \\
        --software SOFTWARE --system SYSTEM --rounds 5

The hives are made before, e.g. by tests/data/windows/make-fixtures.py --big SOFTWARE --mb 40 and
make-fixtures.py --big-system SYSTEM --mb 40.
"""

import argparse
import os
import shutil
import statistics
import subprocess
import tempfile
import time

INSTALL = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tests", "data", "windows",
                       "install")

# The keys of each hive the full listing reads, in hivexregedit's spelling, both registry views.
CURRENT_VERSION = [r"\Microsoft\Windows\CurrentVersion\%s" % k
                   for k in ("Run", "RunOnce", "RunOnceEx", r"Policies\Explorer\Run")]
NT = [r"\Microsoft\Windows NT\CurrentVersion\%s" % k for k in ("Winlogon", "Windows", "Image File Execution Options")]
SOFTWARE_KEYS = [view + key for view in ("", r"\Wow6432Node")
                 for key in CURRENT_VERSION + NT + [r"\Microsoft\Active Setup\Installed Components"]]
SYSTEM_KEYS = [r"\Select", r"\ControlSet001\Services", r"\ControlSet001\Control\Session Manager"]


def timed(commands, **kwargs):
    start = time.perf_counter()
    for command in commands:
        subprocess.run(command, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=False, **kwargs)
    return time.perf_counter() - start


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--linux", required=True)
    parser.add_argument("--software", required=True)
    parser.add_argument("--system", required=True)
    parser.add_argument("--rounds", type=int, default=5)
    args = parser.parse_args()

    work = tempfile.mkdtemp(prefix="korvalen-full-listing-")
    try:
        root = os.path.join(work, "win")
        shutil.copytree(INSTALL, root, symlinks=True)
        config = os.path.join(root, "Windows", "System32", "config")
        shutil.copy(args.software, os.path.join(config, "SOFTWARE"))
        shutil.copy(args.system, os.path.join(config, "SYSTEM"))
        app = os.path.join(work, "app")
        os.makedirs(app)
        shutil.copy2(args.linux, app)
        exe = os.path.join(app, os.path.basename(args.linux))
        listing = [[exe, "--autoruns", "--all", "--format", "json", "--windows-root", root]]
        password = {"input": b"tamarack\n", "env": {k: v for k, v in os.environ.items() if k != "DISPLAY"}}
        software, system = os.path.join(config, "SOFTWARE"), os.path.join(config, "SYSTEM")
        commands = {
            "korvalen --autoruns --all": (listing, password),
            "hivexregedit --export, whole hives": (
                [["hivexregedit", "--export", software, "\\"], ["hivexregedit", "--export", system, "\\"]], {}),
            "hivexregedit --export, the keys read": (
                [["hivexregedit", "--export", software, k] for k in SOFTWARE_KEYS] +
                [["hivexregedit", "--export", system, k] for k in SYSTEM_KEYS], {}),
        }
        # The first start writes the data files and warms the page cache; it is not measured.
        for command, kwargs in commands.values():
            timed(command, **kwargs)
        times = {name: [] for name in commands}
        for _ in range(args.rounds):
            for name, (command, kwargs) in commands.items():
                times[name].append(timed(command, **kwargs))
        medians = {name: statistics.median(t) for name, t in times.items()}
        ours = medians["korvalen --autoruns --all"]
        mib = lambda path: os.path.getsize(path) / (1 << 20)  # noqa: E731
        print("SOFTWARE %.1f MiB, SYSTEM %.1f MiB; median of %d interleaved rounds"
              % (mib(software), mib(system), args.rounds))
        for name, median in medians.items():
            ratio = "" if median is ours else "   listing / this: %.2fx" % (ours / median)
            print("  %-38s %8.0f ms%s" % (name, median * 1000, ratio))
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
