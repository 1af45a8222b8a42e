"""--check and --autoruns through the real executable, with no display: exit statuses, output lines,
the password's sources, the JSON against the README's description of it, the listing against the
registry page's list, and an offline tree."""

import json
import os
import re
import shutil
import subprocess
import tempfile
import time
import unittest
import zlib

from harness import EXE, Session
from test_watchers import SYSTEM_REG, USER_REG, refresh_registry

HERE = os.path.dirname(os.path.abspath(__file__))
README = os.path.join(HERE, "..", "..", "README.md")
INSTALL = os.path.join(HERE, "..", "data", "windows", "install")
SYS = "C:\\Windows\\System\\"


def readme_shapes():
    """The README's JSON tables: {"check": {path: (types, always)}, "autoruns": {...}, ...}. The
    entries a compare names ("before", "after") are described once, as the report's entries."""
    with open(README, encoding="utf-8") as f:
        text = f.read()
    shapes = {}
    for mode, table in re.findall(r"<!-- json-shape: ([\w-]+) -->\n((?:\|.*\n)+)", text):
        fields = {}
        for row in table.splitlines()[2:]:
            cells = [c.strip() for c in row.strip("|").split("|")]
            path = cells[0].strip("`")
            types = {t.strip() for t in cells[1].split(" or ")}
            fields[path] = (types, cells[2], re.findall(r"`([^`]+)`", cells[3]) if "one of" in cells[3] else None)
        shapes[mode] = fields
    entry = "locations[].entries[]"
    for side in ("added[].after", "removed[].before", "changed[].before", "changed[].after"):
        for path, field in shapes.get("autoruns-all", {}).items():
            if path.startswith(entry + "."):
                shapes["autoruns-compare"][side + path[len(entry):]] = field
    return shapes


TYPES = {"string": str, "integer": int, "boolean": bool, "array": list, "object": dict, "null": type(None)}


def required(present, siblings):
    """Whether a field must be in an object with these fields, by the README's "present" column:
    "always", "when kind is K", or "when S, T or U" (the file's status)."""
    if present == "always":
        return True
    if present.startswith("when kind is "):
        return siblings.get("kind") == present[len("when kind is "):]
    return siblings.get("status") in re.split(r", | or ", present[len("when "):])


def check_shape(test, document, fields):
    """Every field in the document is described, of a described type and value, and present exactly
    where the README says it is."""
    def walk(value, path):
        if isinstance(value, dict):
            for key, inner in value.items():
                walk(inner, path + "." + key if path else key)
            for field, (_, present, _) in fields.items():
                parent, _, name = field.rpartition(".")
                if parent == path:
                    test.assertEqual(name in value, required(present, value), f"{field} in {value}")
        elif isinstance(value, list):
            for inner in value:
                walk(inner, path + "[]")
        if path and not path.endswith("[]"):
            test.assertIn(path, fields, f"{path} is not described in the README")
            types, _, values = fields[path]
            test.assertTrue(any(type(value) is TYPES[t] for t in types), f"{path}: {value!r} is not {types}")
            if values is not None:
                test.assertIn(str(value), values, path)
    walk(document, "")


class Prefix:
    """An application folder with a copy of the program and a Wine-style prefix with C: mapped."""

    def __init__(self):
        self.root = tempfile.mkdtemp(prefix="korvalen-cli-")
        self.app = os.path.join(self.root, "app")
        self.prefix = os.path.join(self.root, "prefix")
        self.system = os.path.join(self.prefix, "drive_c", "windows", "system")
        os.makedirs(self.app)
        os.makedirs(self.system)
        os.makedirs(os.path.join(self.prefix, "dosdevices"))
        os.symlink("../drive_c", os.path.join(self.prefix, "dosdevices", "c:"))
        self.exe = os.path.join(self.app, "korvalen")
        shutil.copy2(EXE, self.exe)

    def run(self, *args, password="tamarack\n"):
        env = dict(os.environ, WINEPREFIX=self.prefix, ASAN_OPTIONS="detect_leaks=0:abort_on_error=1")
        for name in ("DISPLAY", "WAYLAND_DISPLAY", "KORVALEN_DEFAULT_PASSWORD"):
            env.pop(name, None)
        return subprocess.run([self.exe, *args], input=password.encode(), capture_output=True, timeout=120,
                              env=env, cwd=self.root)

    def write(self, name, content):
        with open(os.path.join(self.system, name), "wb") as f:
            f.write(content)

    def database(self):
        with open(os.path.join(self.app, "Integrity.dat"), "rb") as f:
            return f.read()

    def close(self):
        shutil.rmtree(self.root, ignore_errors=True)


def lines(result):
    return result.stdout.decode("utf-8").splitlines()


class CommandLineEndToEnd(unittest.TestCase):
    def setUp(self):
        self.p = Prefix()
        self.addCleanup(self.p.close)

    def test_check_baseline_clean_changes_and_the_gate(self):
        p = self.p
        for name in ("A.DLL", "B.DLL", "keep.dll", "VMM.386"):
            p.write(name, name.encode())
        first = p.run("--check")
        self.assertEqual(first.returncode, 0, first.stderr)
        self.assertIn(b"This is your first time using Korvalen.  The password is: \ntamarack\n", first.stderr)
        self.assertEqual(lines(first), [
            "Saved\t" + SYS + "A.DLL", "Saved\t" + SYS + "B.DLL", "Saved\t" + SYS + "keep.dll",
            "Summary\tdll\tPassed 0\tFailed 0\tSaved 3\tUnreadable 0\tMissing 0",
            "Summary\tdrv\tPassed 0\tFailed 0\tSaved 0\tUnreadable 0\tMissing 0",
            "Saved\t" + SYS + "VMM.386",
            "Summary\t386-sys\tPassed 0\tFailed 0\tSaved 1\tUnreadable 0\tMissing 0",
            "Summary\tocx\tPassed 0\tFailed 0\tSaved 0\tUnreadable 0\tMissing 0"])
        self.assertIn(b"\r\nA.DLL=" + bytes(c + 7 for c in b"%08X" % zlib.crc32(b"A.DLL")) + b"*E\r\n",
                      p.database())

        clean = p.run("--check", "dll", password="tamarack\r\n")  # a line end from Windows is dropped
        self.assertEqual(clean.returncode, 0, clean.stderr)
        self.assertEqual(clean.stderr, b"")
        self.assertEqual(lines(clean)[-1], "Summary\tdll\tPassed 3\tFailed 0\tSaved 0\tUnreadable 0\tMissing 0")

        p.write("A.DLL", b"changed")
        os.remove(os.path.join(p.system, "B.DLL"))
        p.write("NEW.DLL", b"new")
        os.mkdir(os.path.join(p.system, "SUB.DLL"))  # listed, never readable
        before = p.database()
        wrong = p.run("--check", password="tamarac\n")
        self.assertEqual(wrong.returncode, 3)
        self.assertEqual(wrong.stdout, b"")
        self.assertIn(b"Password is incorrect.  Please try again", wrong.stderr)
        self.assertEqual(p.database(), before, "nothing is written behind a wrong password")
        self.assertEqual(p.run("--check", password="").returncode, 3)

        changed = p.run("--check", "dll")
        self.assertEqual(changed.returncode, 1, changed.stderr)
        self.assertEqual(lines(changed), [
            "Failed\t" + SYS + "A.DLL", "Passed\t" + SYS + "keep.dll", "Saved\t" + SYS + "NEW.DLL",
            "Unreadable\t" + SYS + "SUB.DLL", "Missing\t" + SYS + "B.DLL",
            "Summary\tdll\tPassed 1\tFailed 1\tSaved 1\tUnreadable 1\tMissing 1"])
        self.assertEqual(p.run("--check", "drv", "386-sys").returncode, 0)

        usage = p.run("--check", "exe")
        self.assertEqual(usage.returncode, 2)
        self.assertEqual(usage.stdout, b"")

    def test_the_terminal_shows_what_is_typed_again_after_an_interrupted_password(self):
        import pty
        import signal
        import termios
        p = self.p
        p.run("--check", "drv")  # the first run, which makes the password file
        leader, terminal = pty.openpty()
        self.addCleanup(os.close, leader)
        self.addCleanup(os.close, terminal)
        env = dict(os.environ, WINEPREFIX=p.prefix, ASAN_OPTIONS="detect_leaks=0:abort_on_error=1")
        for name in ("DISPLAY", "WAYLAND_DISPLAY"):
            env.pop(name, None)
        proc = subprocess.Popen([p.exe, "--check", "drv"], stdin=terminal, stdout=subprocess.PIPE,
                                stderr=subprocess.PIPE, env=env, cwd=p.root)
        deadline = time.time() + 60
        while termios.tcgetattr(terminal)[3] & termios.ECHO and time.time() < deadline:
            time.sleep(0.05)
        self.assertFalse(termios.tcgetattr(terminal)[3] & termios.ECHO, "the password is asked without echo")
        proc.send_signal(signal.SIGINT)
        proc.communicate(timeout=30)
        self.assertEqual(proc.returncode, -signal.SIGINT)
        self.assertTrue(termios.tcgetattr(terminal)[3] & termios.ECHO, "the echo is back on")

    def test_json_follows_the_readme(self):
        p = self.p
        shapes = readme_shapes()
        self.assertEqual(set(shapes), {"check", "autoruns", "autoruns-all", "autoruns-compare"})
        p.write("A.DLL", b"a")
        p.write("CAFE.DRV", b"c")
        p.run("--check")
        p.write("A.DLL", b"changed")
        p.write("NEW.DLL", b"n")
        os.remove(os.path.join(p.system, "CAFE.DRV"))
        result = p.run("--check", "--format", "json")
        self.assertEqual(result.returncode, 1, result.stderr)
        document = json.loads(result.stdout)
        check_shape(self, document, shapes["check"])
        self.assertEqual(document["exitStatus"], 1)
        self.assertEqual(document["database"], os.path.join(p.app, "Integrity.dat"))
        dll = document["families"][0]
        self.assertEqual(dll["files"][0], {"status": "Failed", "name": "A.DLL", "path": SYS + "A.DLL",
                                           "recorded": "%08X" % zlib.crc32(b"a"),
                                           "found": "%08X" % zlib.crc32(b"changed")})
        self.assertEqual(document["families"][1]["files"][0]["status"], "Missing")
        self.assertEqual(dll["summary"], {"Passed": 0, "Failed": 1, "Saved": 1, "Unreadable": 0, "Missing": 0})

        for name, text in (("system.reg", SYSTEM_REG), ("user.reg", USER_REG)):
            with open(os.path.join(p.prefix, name), "w", encoding="utf-8") as f:
                f.write(text)
        listing = p.run("--autoruns", "--format=json")
        self.assertEqual(listing.returncode, 0, listing.stderr)
        document = json.loads(listing.stdout)
        check_shape(self, document, shapes["autoruns"])
        self.assertIn({"kind": "value", "hive": "HKEY_LOCAL_MACHINE",
                       "key": "Software\\Microsoft\\Windows\\CurrentVersion\\Run", "name": "Flags",
                       "type": 4, "data": "value_type=4"}, document["entries"])
        self.assertIn({"kind": "value", "hive": "HKEY_CURRENT_USER",
                       "key": "Software\\Microsoft\\Windows\\CurrentVersion\\Run", "name": "Tray",
                       "type": 1, "data": "C:\\tray.exe"}, document["entries"])

    def test_offline_tree(self):
        tree = os.path.join(self.p.root, "win")
        shutil.copytree(INSTALL, tree, symlinks=True)
        check = self.p.run("--check", "ocx", "--windows-root", tree, "--windows-user", "bob")
        self.assertEqual(check.returncode, 0, check.stderr)
        self.assertEqual(lines(check), ["Saved\t" + SYS + "Comctl.ocx", "Saved\t" + SYS + "TABCTL.OCX",
                                        "Summary\tocx\tPassed 0\tFailed 0\tSaved 2\tUnreadable 0\tMissing 0"])
        again = self.p.run("--check", "ocx", "--windows-root", tree, "--windows-user", "bob", "--format", "json")
        self.assertEqual(again.returncode, 0, again.stderr)
        self.assertEqual(json.loads(again.stdout)["families"][0]["summary"]["Passed"], 2)
        listing = self.p.run("--autoruns", "--windows-root", tree, "--windows-user", "bob")
        self.assertEqual(listing.returncode, 0, listing.stderr)
        self.assertIn("SecurityHealth (C:\\Windows\\System32\\SecurityHealthSystray.exe)", lines(listing))
        self.assertIn("BobSync (C:\\Users\\bob\\sync.exe)", lines(listing))
        self.assertFalse(os.path.exists(os.path.join(self.p.app, "Integrity.dat")), "the audit has its own")


class AutorunsMatchesThePage(unittest.TestCase):
    def test_autoruns_text_is_the_registry_pages_list(self):
        s = Session("autoruns-text")
        self.addCleanup(s.close)
        main = refresh_registry(s, SYSTEM_REG, USER_REG)
        page = [s.registry_line(main, ["Down"] * k) for k in range(4)]
        page += [s.registry_line(main, ["End"] + ["Up"] * k) for k in range(4)]
        s.stop()

        env = dict(os.environ, WINEPREFIX=s.prefix, ASAN_OPTIONS="detect_leaks=0:abort_on_error=1")
        env.pop("DISPLAY", None)
        r = subprocess.run([s.exe, "--autoruns"], input=b"tamarack\n", capture_output=True, timeout=120, env=env)
        self.assertEqual(r.returncode, 0, r.stderr)
        listed = r.stdout.decode("utf-8").split("\n")
        self.assertEqual(listed[-1], "", "every line ends with a line feed")
        listed = listed[:-1]
        self.assertEqual(listed[:4], page[:4])
        self.assertEqual(listed[::-1][:4], page[4:])
        self.assertEqual(listed[0], "<----------HKEY LOCAL MACHINE---------->")
        self.assertIn("Updater (C:\\Program Files\\Updater\\update.exe /quiet)", listed)


if __name__ == "__main__":
    unittest.main()
