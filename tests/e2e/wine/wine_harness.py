"""Drives korvalen.exe under Wine on its own Xvfb server, the way harness.py drives the Linux program.

All sessions of a run share one Wine prefix ($WINEPREFIX, made fresh by scripts/test-windows.sh)
and its display ($DISPLAY, with a window manager: the stage starts one). One display, because a
prefix's desktop process, which carries the clipboard between Windows and X, lives on the display
that started it. Each session gets a fresh application folder on the C: drive, so the data files
land beside the program.
"""

import os
import shutil
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
import harness  # noqa: E402

EXE = os.environ.get("KORVALEN_WINDOWS_EXE", "")
PREFIX = os.environ.get("WINEPREFIX", "")
DRIVE_C = os.path.join(PREFIX, "drive_c")


def windows_path(host_path):
    """The C: path of a file inside the prefix's drive_c."""
    relative = os.path.relpath(host_path, DRIVE_C)
    return "C:\\" + relative.replace("/", "\\")


class StageDisplay:
    """The display the stage runs on; the stage closes it."""

    def __init__(self):
        self.name = os.environ["DISPLAY"]

    def close(self):
        pass


class WineSession(harness.Session):
    def __init__(self, test_name):  # pylint: disable=super-init-not-called
        self.test_name = test_name
        os.makedirs(os.path.join(DRIVE_C, "e2e"), exist_ok=True)
        self.root = tempfile.mkdtemp(prefix=test_name + "-", dir=os.path.join(DRIVE_C, "e2e"))
        self.app = os.path.join(self.root, "app")
        self.prefix = PREFIX
        self.drive_c = DRIVE_C
        self.system = os.path.join(DRIVE_C, "windows", "system")
        os.makedirs(self.app)
        self.exe = os.path.join(self.app, "korvalen.exe")
        shutil.copy2(EXE, self.exe)
        shutil.copy2(os.path.join(os.path.dirname(EXE), "test3.mpg"), self.app)
        self.display = StageDisplay()
        self.extra_env = {}
        self.args = []
        self.proc = None
        self.log_path = os.path.join(self.root, "korvalen.log")
        self.shots = 0
        self.others = []

    def env(self):
        env = dict(os.environ, DISPLAY=self.display.name, WINEPREFIX=PREFIX, WINEDEBUG="-all")
        env.pop("KORVALEN_DEFAULT_PASSWORD", None)
        env.update(self.extra_env)
        return env

    def start(self):
        self.log = open(self.log_path, "ab")
        self.proc = subprocess.Popen(["wine", windows_path(self.exe), *self.args], cwd=self.app, env=self.env(),
                                     stdout=self.log, stderr=self.log)

    def wine(self, *args, wait=True):
        """Runs a Windows program of the prefix (reg, notepad) on this session's display."""
        if wait:
            return subprocess.run(["wine", *args], env=self.env(), capture_output=True, timeout=60)
        proc = subprocess.Popen(["wine", *args], env=self.env(), stdout=subprocess.DEVNULL,
                                stderr=subprocess.DEVNULL)
        self.others.append(proc)
        return proc

    def close(self):
        self.stop()
        if self.proc is not None:
            self.log.close()
        for proc in self.others:
            if proc.poll() is None:
                proc.kill()
                proc.wait(timeout=10)
        self.display.close()
        shutil.rmtree(self.root, ignore_errors=True)


class WineSessionTest(harness.SessionTest):
    def setUp(self):
        self.s = WineSession(self.id().split(".")[-1])
