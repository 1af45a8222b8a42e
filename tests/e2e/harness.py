"""Drives the real Korvalen executable under its own Xvfb server with xdotool.

Each Session gets a fresh application folder (a copy of the executable, so the data files land
beside it) and a fresh Windows environment (a Wine-style prefix with C: mapped), and saves its
screenshots under $KORVALEN_E2E_OUT.
"""

import os
import shutil
import subprocess
import tempfile
import time
import unittest

EXE = os.environ.get("KORVALEN_EXE", "")
OUT = os.environ.get("KORVALEN_E2E_OUT", tempfile.gettempdir())

TWIPS_PER_PIXEL = 15


def twips(t):
    return (t * 2 + 15) // 30


class Display:
    """An Xvfb server on a free display number."""

    def __init__(self, size="1024x768x24"):
        read_fd, write_fd = os.pipe()
        self.proc = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write_fd), "-nolisten", "tcp", "-noreset", "-screen", "0", size],
            pass_fds=(write_fd,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(write_fd)
        with os.fdopen(read_fd) as f:
            number = f.readline().strip()
        if not number:
            raise RuntimeError("Xvfb did not start")
        self.name = ":" + number
        env = dict(os.environ, DISPLAY=self.name)
        # On a busy machine a held key would repeat and type twice.
        subprocess.run(["xset", "r", "off"], env=env, check=False)
        # A window manager, so windows are closed and activated the way a desktop does it.
        self.wm = subprocess.Popen(["openbox", "--sm-disable"], env=env,
                                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        deadline = time.time() + 10
        while time.time() < deadline:
            if subprocess.run(["wmctrl", "-m"], env=env, capture_output=True).returncode == 0:
                break
            time.sleep(0.1)

    def close(self):
        for proc in (self.wm, self.proc):
            proc.terminate()
            proc.wait(timeout=10)


class Session:
    def __init__(self, test_name, env=None, exe=None):
        """`exe` runs an installed program where it lies instead of a fresh copy."""
        self.test_name = test_name
        self.root = tempfile.mkdtemp(prefix="korvalen-e2e-")
        self.app = os.path.join(self.root, "app")
        self.prefix = os.path.join(self.root, "prefix")
        self.drive_c = os.path.join(self.prefix, "drive_c")
        self.system = os.path.join(self.drive_c, "windows", "system")
        os.makedirs(self.app)
        os.makedirs(self.system)
        os.makedirs(os.path.join(self.prefix, "dosdevices"))
        os.symlink("../drive_c", os.path.join(self.prefix, "dosdevices", "c:"))
        self.exe = exe or os.path.join(self.app, "korvalen")
        if exe is None:
            shutil.copy2(EXE, self.exe)
            video = os.path.join(os.path.dirname(EXE), "test3.mpg")
            if os.path.exists(video):
                shutil.copy2(video, self.app)
        self.display = Display()
        self.extra_env = env or {}
        self.args = []  # command-line options for the program
        self.proc = None
        self.log_path = os.path.join(self.root, "korvalen.log")
        self.shots = 0

    # --- the program -------------------------------------------------------------------------
    def start(self):
        env = dict(os.environ)
        env.update({"DISPLAY": self.display.name, "WINEPREFIX": self.prefix,
                    "QT_QPA_PLATFORM": "xcb", "ASAN_OPTIONS": "detect_leaks=0:abort_on_error=1"})
        env.pop("KORVALEN_DEFAULT_PASSWORD", None)
        for name, value in self.extra_env.items():  # None: unset
            if value is None:
                env.pop(name, None)
            else:
                env[name] = value
        self.log = open(self.log_path, "ab")
        self.proc = subprocess.Popen([self.exe, *self.args], cwd=self.root, env=env,
                                     stdout=self.log, stderr=self.log)

    def running(self):
        return self.proc is not None and self.proc.poll() is None

    def wait_exit(self, timeout=10):
        return self.proc.wait(timeout=timeout)

    def stop(self):
        if self.running():
            self.proc.kill()
            self.proc.wait(timeout=10)

    def close(self):
        self.stop()
        self.display.close()
        shutil.rmtree(self.root, ignore_errors=True)

    def log_text(self):
        with open(self.log_path, "rb") as f:
            return f.read().decode("utf-8", "replace")

    def file(self, name):
        with open(os.path.join(self.app, name), "rb") as f:
            return f.read()

    # --- X11 ---------------------------------------------------------------------------------
    def xdotool(self, *args, check=True):
        env = dict(os.environ, DISPLAY=self.display.name)
        r = subprocess.run(["xdotool", *map(str, args)], env=env, capture_output=True, text=True)
        if check and r.returncode != 0:
            raise RuntimeError("xdotool %s failed: %s" % (" ".join(map(str, args)), r.stderr))
        return r.stdout.strip()

    def visible_windows(self, name):
        out = self.xdotool("search", "--onlyvisible", "--name", name, check=False)
        return [int(w) for w in out.split()] if out else []

    def wait_window(self, name, timeout=20):
        """The first visible window whose title matches the regular expression `name`."""
        deadline = time.time() + timeout
        while time.time() < deadline:
            if self.proc is not None and not self.running():
                raise RuntimeError("Korvalen ended:\n" + self.log_text())
            found = self.visible_windows(name)
            if found:
                time.sleep(0.3)  # let it paint
                return found[0]
            time.sleep(0.1)
        raise TimeoutError("no window %r" % name)

    def wait_client_window(self, name, timeout=20):
        """The window of another program the test started, titled `name`. A window manager that is
        still starting can drop the request to show it, leaving it unmapped for good: such a window
        is asked to be shown again."""
        deadline = time.time() + timeout
        asked = time.time()
        while time.time() < deadline:
            found = self.visible_windows(name)
            if found:
                time.sleep(0.3)  # let it paint
                return found[0]
            if time.time() - asked > 2:
                for window in self.xdotool("search", "--name", name, check=False).split():
                    self.xdotool("windowmap", window, check=False)
                asked = time.time()
            time.sleep(0.1)
        raise TimeoutError("no window %r" % name)

    def wait_gone(self, window, timeout=10):
        deadline = time.time() + timeout
        while time.time() < deadline:
            if window not in self.visible_windows("."):
                return
            time.sleep(0.1)
        raise TimeoutError("window %d still shown" % window)

    def geometry(self, window):
        """Absolute position and size of a window's client area (xwininfo reports it right under a
        reparenting window manager)."""
        env = dict(os.environ, DISPLAY=self.display.name)
        out = subprocess.run(["xwininfo", "-id", str(window)], env=env, capture_output=True,
                             text=True, check=True).stdout
        values = {}
        for line in out.splitlines():
            if ":" in line:
                key, _, value = line.strip().partition(":")
                values[key.strip()] = value.strip()
        return (int(values["Absolute upper-left X"]), int(values["Absolute upper-left Y"]),
                int(values["Width"]), int(values["Height"]))

    def focus(self, window):
        self.xdotool("windowactivate", "--sync", window, check=False)

    def close_window(self, window):
        """Asks the window to close, as the title bar's close button does."""
        env = dict(os.environ, DISPLAY=self.display.name)
        subprocess.run(["wmctrl", "-i", "-c", hex(window)], env=env, check=True)

    def wait_message(self, timeout=20):
        """The first shown message box (a "Korvalen" window that is not the gate)."""
        deadline = time.time() + timeout
        while time.time() < deadline:
            for window in self.visible_windows("^Korvalen$"):
                if not self.is_gate(window):
                    time.sleep(0.3)
                    return window
            if not self.running():
                raise RuntimeError("Korvalen ended:\n" + self.log_text())
            time.sleep(0.1)
        raise TimeoutError("no message box")

    def key(self, *keys):
        self.xdotool("key", "--delay", "40", *keys)
        time.sleep(0.2)

    def type(self, text):
        self.xdotool("type", "--delay", "40", text)
        time.sleep(0.2)

    def click(self, window, x, y):
        left, top, _, _ = self.geometry(window)
        self.xdotool("mousemove", "--sync", left + x, top + y)
        self.xdotool("click", "1")
        time.sleep(0.3)

    def click_twips(self, window, left, top, width, height, frame=(120, 360)):
        """Clicks the middle of a control placed in twips inside a page frame."""
        x = twips(frame[0]) + twips(left) + twips(width) // 2
        y = twips(frame[1]) + twips(top) + twips(height) // 2
        self.click(window, x, y)

    def select_tab(self, main_window, index):
        """Clicks the first tab, which gives the strip the focus, then moves right `index` tabs."""
        self.click(main_window, 12, 8)
        for _ in range(index):
            self.key("Right")
        time.sleep(0.3)

    def clipboard(self):
        """The text on the clipboard (Ctrl+C in a text box puts it there)."""
        env = dict(os.environ, DISPLAY=self.display.name)
        return subprocess.run(["xclip", "-o", "-selection", "clipboard"], env=env, capture_output=True,
                              timeout=10).stdout.decode("utf-8", "replace")

    def answer_message(self, key="Return", timeout=20):
        box = self.wait_message(timeout)
        self.focus(box)
        self.key(key)
        return box

    def screenshot(self, label, window=None):
        self.shots += 1
        os.makedirs(OUT, exist_ok=True)
        path = os.path.join(OUT, "%s-%02d-%s.png" % (self.test_name, self.shots, label))
        env = dict(os.environ, DISPLAY=self.display.name)
        target = str(window) if window else "root"
        subprocess.run(["import", "-window", target, path], env=env, check=True,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        return path

    def window_title(self, window):
        """The window's title, letter case included."""
        return self.xdotool("getwindowname", window)

    def shows_text(self, window, x, y, width, height):
        """True when the area of the window's client area holds a dark pixel (text on a light list)."""
        path = self.screenshot("probe", window)
        env = dict(os.environ, DISPLAY=self.display.name)
        darkest = subprocess.run(["convert", path, "-crop", "%dx%d+%d+%d" % (width, height, x, y),
                                  "-colorspace", "Gray", "-format", "%[fx:minima]", "info:"],
                                 env=env, capture_output=True, text=True, check=True).stdout
        os.remove(path)
        self.shots -= 1
        return float(darkest) < 0.5

    def intro_plays(self, main):
        """Clicks the picture on the Main page; true when the picture then changes (the intro plays)."""
        before = self.screenshot("splash", main)
        self.click_twips(main, 120, 240, 4800, 3600)  # Picture1
        with open(before, "rb") as f:
            splash = f.read()
        for _ in range(10):  # the intro runs four seconds; a busy machine may start it late
            time.sleep(0.5)
            during = self.screenshot("intro-playing", main)
            with open(during, "rb") as f:
                if f.read() != splash:
                    return True
        return False

    GATE_SIZE = (twips(3915), twips(1320))

    def is_gate(self, window):
        return self.geometry(window)[2:] == self.GATE_SIZE

    def gate_after_messages(self, timeout=30):
        """Answers every start-up message with OK until the gate shows; returns the gate."""
        deadline = time.time() + timeout
        while time.time() < deadline:
            window = self.wait_window("^Korvalen$", timeout=max(1, deadline - time.time()))
            if self.is_gate(window):
                return window
            self.focus(window)
            self.key("Return")
            self.wait_gone(window)
        raise TimeoutError("the gate did not show")

    def enter_password(self, gate, password):
        """Types the password into the gate and presses Enter."""
        self.focus(gate)
        self.type(password)
        self.key("Return")

    def answer_and_wait_gone(self, key="Return"):
        """Answers the message box that shows and waits until it has gone; returns it."""
        box = self.answer_message(key)
        self.wait_gone(box)
        return box

    def type_window_title(self, main, title):
        """Lists the windows on the application watcher's page and types `title` into its box."""
        self.select_tab(main, 2)
        self.click_twips(main, 4200, 240, 840, 300)  # Refresh
        self.screenshot("window-list", main)
        self.click_twips(main, 120, 240, 4020, 285)  # txtTitle
        self.key("ctrl+a")
        self.type(title)

    def registry_line(self, main, keys):
        """A line of the registry page, chosen from its first line by `keys`, read back through the box
        beneath the list."""
        self.click_twips(main, 120, 600, 4815, 255)  # the first line
        if keys:
            self.key(*keys)
        self.click_twips(main, 120, 3000, 4815, 285)  # Text4
        self.key("ctrl+a", "ctrl+c")
        return self.clipboard()

    def start_dll_test(self, main, record, timeout=30):
        """Presses the DLL test on the integrity page and waits until the database holds `record`
        (a whole line, CR LF on both sides)."""
        self.select_tab(main, 4)
        self.click_twips(main, 3000, 480, 1935, 495)  # Command5, the DLL test
        deadline = time.time() + timeout
        while record not in self.file("Integrity.dat") and time.time() < deadline:
            time.sleep(0.2)

    def login(self, password="tamarack"):
        """Starts the program, answers the start-up messages, types the password, and returns the
        main window."""
        self.start()
        self.enter_password(self.gate_after_messages(), password)
        return self.wait_window("^Welcome to Korvalen$")


class SessionTest(unittest.TestCase):
    """A test case with a fresh Session, named after the test, in self.s."""

    def setUp(self):
        self.s = Session(self.id().split(".")[-1])

    def tearDown(self):
        self.s.close()
