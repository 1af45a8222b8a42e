#!/usr/bin/env python3
"""Time from start to the password gate of an audit (--windows-root), with the fixture installation's
small SOFTWARE hive beside the same installation with a SOFTWARE hive of real size.

Rounds are interleaved on one Xvfb display; the program starts in a folder that already holds its
data files, so the gate is the first window. Prints the median of each and the ratio.

    python3 bench/startup/audit_gate_time.py --linux build/bench/src/korvalen --hive BIG --rounds 7

BIG is a SOFTWARE hive made before, e.g. by
tests/data/windows/make-fixtures.py --big BIG --mb 181 (about 138 MiB).
"""

import argparse
import os
import shutil
import statistics
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tests", "e2e"))
import harness  # noqa: E402
from gate_time import time_to_gate  # noqa: E402

INSTALL = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tests", "data", "windows",
                       "install")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--linux", required=True)
    parser.add_argument("--hive", required=True)
    parser.add_argument("--rounds", type=int, default=7)
    args = parser.parse_args()

    display = harness.Display()
    work = tempfile.mkdtemp(prefix="korvalen-audit-gate-")
    try:
        roots = {}
        for name in ("small", "big"):
            roots[name] = os.path.join(work, name)
            shutil.copytree(INSTALL, roots[name], symlinks=True)
        shutil.copy(args.hive, os.path.join(roots["big"], "Windows", "System32", "config", "SOFTWARE"))
        app = os.path.join(work, "app")
        os.makedirs(app)
        shutil.copy2(args.linux, app)
        env = dict(os.environ, DISPLAY=display.name, QT_QPA_PLATFORM="xcb")
        commands = {name: [os.path.join(app, os.path.basename(args.linux)), "--windows-root", root]
                    for name, root in roots.items()}
        # The first start writes the data files; it is not measured.
        time_to_gate(commands["small"], app, env, display.name, first_run=True)
        times = {name: [] for name in commands}
        for _ in range(args.rounds):
            for name, command in commands.items():
                times[name].append(time_to_gate(command, app, env, display.name))
        small = statistics.median(times["small"])
        big = statistics.median(times["big"])
        size = os.path.getsize(args.hive) / (1 << 20)
        print("audit start to gate, median of %d interleaved rounds" % args.rounds)
        print("  fixture SOFTWARE hive        %6.0f ms" % (small * 1000))
        print("  SOFTWARE hive of %5.1f MiB   %6.0f ms   (%.2fx)" % (size, big * 1000, big / small))
    finally:
        display.close()
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
