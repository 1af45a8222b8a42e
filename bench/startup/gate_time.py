#!/usr/bin/env python3
"""Time from start to the password gate: the Linux program beside korvalen.exe under Wine.

Rounds are interleaved on one Xvfb display; each program starts in its own folder that already
holds its data files, so the gate is the first window. Prints the median of each and the ratio.

    python3 bench/startup/gate_time.py --linux build/release/korvalen \
        --windows build/windows/korvalen.exe --rounds 7
"""

import argparse
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tests", "e2e"))
import harness  # noqa: E402


def gate_shown(display):
    out = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", "^Korvalen$"],
                         env=dict(os.environ, DISPLAY=display), capture_output=True, text=True).stdout
    return bool(out.strip())


def time_to_gate(command, cwd, env, display, first_run=False):
    started = time.monotonic()
    proc = subprocess.Popen(command, cwd=cwd, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        deadline = started + 120
        while not gate_shown(display):
            if time.monotonic() > deadline or proc.poll() is not None:
                raise RuntimeError("no gate from %s" % command)
            time.sleep(0.01)
        elapsed = time.monotonic() - started
        if first_run:  # the first-run message comes first: answer it, then wait for the gate proper
            subprocess.run(["xdotool", "key", "Return"], env=dict(os.environ, DISPLAY=display))
            time.sleep(3)
        return elapsed
    finally:
        proc.kill()
        proc.wait()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--linux", required=True)
    parser.add_argument("--windows", required=True)
    parser.add_argument("--rounds", type=int, default=7)
    args = parser.parse_args()

    display = harness.Display()
    work = tempfile.mkdtemp(prefix="korvalen-gate-bench-")
    try:
        wine_prefix = os.path.join(work, "wineprefix")
        linux_prefix = os.path.join(work, "linuxprefix")
        os.makedirs(os.path.join(linux_prefix, "dosdevices"))
        os.makedirs(os.path.join(linux_prefix, "drive_c"))
        os.symlink("../drive_c", os.path.join(linux_prefix, "dosdevices", "c:"))
        base = dict(os.environ, DISPLAY=display.name, WINEDEBUG="-all")
        linux_env = dict(base, WINEPREFIX=linux_prefix, QT_QPA_PLATFORM="xcb")
        wine_env = dict(base, WINEPREFIX=wine_prefix)
        subprocess.run(["wineboot", "-i"], env=wine_env, capture_output=True)
        subprocess.Popen(["wineserver", "-p"], env=wine_env).wait()

        linux_app = os.path.join(work, "linux")
        wine_app = os.path.join(wine_prefix, "drive_c", "korvalen")
        for folder, exe in ((linux_app, args.linux), (wine_app, args.windows)):
            os.makedirs(folder)
            shutil.copy2(exe, folder)
        linux_cmd = [os.path.join(linux_app, os.path.basename(args.linux))]
        wine_cmd = ["wine", "C:\\korvalen\\" + os.path.basename(args.windows)]
        # The first start of each writes the data files; it is not measured.
        time_to_gate(linux_cmd, linux_app, linux_env, display.name, first_run=True)
        time_to_gate(wine_cmd, wine_app, wine_env, display.name, first_run=True)

        linux_times, wine_times = [], []
        for _ in range(args.rounds):
            linux_times.append(time_to_gate(linux_cmd, linux_app, linux_env, display.name))
            wine_times.append(time_to_gate(wine_cmd, wine_app, wine_env, display.name))
        linux = statistics.median(linux_times)
        wine = statistics.median(wine_times)
        print("start to gate, median of %d interleaved rounds" % args.rounds)
        print("  Linux (Qt)           %6.0f ms" % (linux * 1000))
        print("  Windows under Wine   %6.0f ms   (%.1fx the Linux program)" % (wine * 1000, wine / linux))
        subprocess.run(["wineserver", "-k"], env=wine_env)
    finally:
        display.close()
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
