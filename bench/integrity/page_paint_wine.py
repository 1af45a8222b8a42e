#!/usr/bin/env python3
"""Cost of painting the integrity page: korvalen.exe under Wine, the first DLL test of N tiny files
with the page shown against the same test with another tab shown. Rounds are interleaved; each
round starts a fresh application folder over the same system folder. Prints each time and the
processor time the program, the wine server and the X server spent on the scan, the medians and
their ratios (the goal is at most 1.5).

    python3 bench/integrity/page_paint_wine.py --exe build/windows/korvalen.exe --files 2000 --rounds 3

Runs on its own Xvfb with openbox, in the prefix $WINEPREFIX (default build/windows/wineprefix).
After the click that starts the scan, the pointer moves off the window, as a user's does.
"""

import argparse
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..")
DISPLAY_PIPE = []


def cpu_seconds(pid):
    """User and system time of a process so far (0 for one that is gone)."""
    try:
        with open("/proc/%d/stat" % pid) as f:
            fields = f.read().rsplit(")", 1)[1].split()
    except OSError:
        return 0.0
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


def wineserver_pids():
    """The wine servers of this prefix."""
    found = []
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open("/proc/%s/cmdline" % entry, "rb") as f:
                command = f.read()
            with open("/proc/%s/environ" % entry, "rb") as f:
                environment = f.read().split(b"\0")
        except OSError:
            continue
        if b"wineserver" in command.split(b"\0")[0] and \
                b"WINEPREFIX=" + os.environ["WINEPREFIX"].encode() in environment:
            found.append(int(entry))
    return found


def start_display():
    read, write = os.pipe()
    xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(write), "-nolisten", "tcp", "-noreset", "-screen", "0",
                             "1280x1024x24"], pass_fds=(write,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    os.close(write)
    number = os.read(read, 16).decode().strip()
    # The read end stays open while the display lives: with it closed, the prefix's desktop process
    # failed to load its display driver and every window of the session was refused.
    DISPLAY_PIPE.append(read)
    os.environ["DISPLAY"] = ":" + number
    wm = subprocess.Popen(["openbox", "--sm-disable"], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    time.sleep(1)
    return [wm, xvfb]


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--exe", default=os.path.join(ROOT, "build", "windows", "korvalen.exe"))
    parser.add_argument("--files", type=int, default=30000)
    parser.add_argument("--rounds", type=int, default=3)
    args = parser.parse_args()

    os.environ.setdefault("WINEPREFIX", os.path.join(ROOT, "build", "windows", "wineprefix"))
    # A prefix's desktop lives on the display that started it: a server left from another display goes,
    # and is waited for, so that the first session does not meet a server on its way out.
    subprocess.run(["wineserver", "-k"], env=os.environ, capture_output=True)
    subprocess.run(["wineserver", "-w"], env=os.environ, capture_output=True)
    os.environ["KORVALEN_WINDOWS_EXE"] = os.path.abspath(args.exe)
    helpers = start_display()
    sys.path.insert(0, os.path.join(ROOT, "tests", "e2e", "wine"))
    import wine_harness  # noqa: E402  (reads the environment set above)

    if not os.path.isfile(os.path.join(wine_harness.PREFIX, "system.reg")):
        subprocess.run(["wineboot", "-i"], env=dict(os.environ, WINEDEBUG="-all"), capture_output=True, check=True)
    system = os.path.join(wine_harness.DRIVE_C, "windows", "system")
    kept = tempfile.mkdtemp(prefix="system-kept-", dir=wine_harness.DRIVE_C)
    if os.path.isdir(system):
        os.rename(system, os.path.join(kept, "system"))
    os.makedirs(system)
    names = ["BENCH%05d.DLL" % k for k in range(args.files)]
    for k, name in enumerate(names):
        with open(os.path.join(system, name), "wb") as f:
            f.write(b"tiny %d" % k)
    last = names[-1].encode()

    def one_scan(shown):
        s = wine_harness.WineSession("paint-" + ("shown" if shown else "hidden"))
        try:
            main_window = s.login()
            s.select_tab(main_window, 4)
            # Processor time of the program, the wine server and the X server: on a machine shared with
            # other work, the wall time of a scan says more about the others than about the scan.
            pids = [s.proc.pid, helpers[1].pid] + wineserver_pids()
            cpu_before = sum(cpu_seconds(pid) for pid in pids)
            started = time.monotonic()
            s.click_twips(main_window, 3000, 480, 1935, 495)  # Command5, the DLL test
            if not shown:
                s.select_tab(main_window, 0)
            # A user's pointer leaves the button; one resting on it keeps Wine's hover tracking of
            # the button busy for the whole scan, which is not the page's painting.
            s.xdotool("mousemove", "--sync", 1279, 1023)
            # The start-up's first build recorded every file as NULL; the scan is over when none is left.
            while True:
                try:
                    database = s.file("Integrity.dat")
                except OSError:
                    database = b""
                if b"\r\n" + last + b"=" in database and b".DLL=NULL" not in database:
                    break
                if time.monotonic() - started > 3600:
                    raise RuntimeError("the scan did not end")
                time.sleep(0.2)
            return time.monotonic() - started, sum(cpu_seconds(pid) for pid in pids) - cpu_before
        finally:
            s.close()

    times = {True: [], False: []}
    cpu = {True: [], False: []}
    try:
        for _ in range(args.rounds):
            for shown in (True, False):
                elapsed, used = one_scan(shown)
                times[shown].append(elapsed)
                cpu[shown].append(used)
                print("%-6s %7.1f s  %6.0f files/s  processor %6.1f s" %
                      ("shown" if shown else "hidden", elapsed, args.files / elapsed, used), flush=True)
    finally:
        shutil.rmtree(system, ignore_errors=True)
        if os.path.isdir(os.path.join(kept, "system")):
            os.rename(os.path.join(kept, "system"), system)
        shutil.rmtree(kept, ignore_errors=True)
        subprocess.run(["wineserver", "-k"], env=os.environ, capture_output=True)
        for proc in helpers:
            proc.terminate()
    shown, hidden = statistics.median(times[True]), statistics.median(times[False])
    shown_cpu, hidden_cpu = statistics.median(cpu[True]), statistics.median(cpu[False])
    print("median processor time shown %.1f s, hidden %.1f s, ratio %.2f" %
          (shown_cpu, hidden_cpu, shown_cpu / hidden_cpu))
    print("median shown %.1f s, hidden %.1f s, ratio %.2f (%d files)" % (shown, hidden, shown / hidden, args.files))


if __name__ == "__main__":
    main()
