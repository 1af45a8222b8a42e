"""korvalenc.exe under Wine: --check, --autoruns and --autoruns --all over the prefix's
C:\\windows\\system and registry, their output, JSON and exit statuses."""

import json
import os
import shutil
import subprocess
import tempfile
import unittest
import zlib

EXE = os.environ.get("KORVALENC_EXE", "")
PREFIX = os.environ.get("WINEPREFIX", "")
DRIVE_C = os.path.join(PREFIX, "drive_c")
SYSTEM = os.path.join(DRIVE_C, "windows", "system")
NAMES = ("KVCONE.DLL", "KVCTWO.DLL")


class WineConsoleEndToEnd(unittest.TestCase):
    def setUp(self):
        os.makedirs(os.path.join(DRIVE_C, "e2e"), exist_ok=True)
        self.root = tempfile.mkdtemp(prefix="console-", dir=os.path.join(DRIVE_C, "e2e"))
        self.exe = os.path.join(self.root, "korvalenc.exe")
        shutil.copy2(EXE, self.exe)
        os.makedirs(SYSTEM, exist_ok=True)
        for name in NAMES:
            with open(os.path.join(SYSTEM, name), "wb") as f:
                f.write(name.encode())
        self.addCleanup(self.cleanup)

    def cleanup(self):
        for name in NAMES:
            if os.path.exists(os.path.join(SYSTEM, name)):
                os.remove(os.path.join(SYSTEM, name))
        shutil.rmtree(self.root, ignore_errors=True)

    def run_console(self, *args, password="tamarack\r\n"):
        env = dict(os.environ, WINEDEBUG="-all")
        env.pop("KORVALEN_DEFAULT_PASSWORD", None)
        # Files, not pipes: a Wine service started by this run would hold a pipe open after the
        # program has ended.
        with tempfile.TemporaryFile() as out, tempfile.TemporaryFile() as err:
            r = subprocess.run(["wine", self.exe, *args], input=password.encode(), stdout=out, stderr=err,
                               timeout=300, env=env, check=False)
            out.seek(0)
            err.seek(0)
            return subprocess.CompletedProcess(r.args, r.returncode, out.read(), err.read())

    def ours(self, result):
        """Our files' lines of the text output."""
        return [line for line in result.stdout.decode("utf-8").splitlines() if "\\KVC" in line]

    def test_check_and_autoruns(self):
        first = self.run_console("--check", "dll")
        self.assertEqual(first.returncode, 0, first.stderr)
        self.assertIn(b"This is your first time using Korvalen.", first.stderr)
        self.assertEqual(self.ours(first), ["Saved\tC:\\Windows\\System\\" + n for n in NAMES])

        clean = self.run_console("--check", "dll")
        self.assertEqual(clean.returncode, 0, clean.stderr)
        self.assertEqual(self.ours(clean), ["Passed\tC:\\Windows\\System\\" + n for n in NAMES])

        with open(os.path.join(SYSTEM, NAMES[0]), "wb") as f:
            f.write(b"changed")
        with open(os.path.join(self.root, "Integrity.dat"), "rb") as f:
            before = f.read()
        wrong = self.run_console("--check", "dll", password="nope\r\n")
        self.assertEqual(wrong.returncode, 3)
        self.assertEqual(wrong.stdout, b"")
        self.assertIn(b"Password is incorrect.  Please try again", wrong.stderr)
        with open(os.path.join(self.root, "Integrity.dat"), "rb") as f:
            self.assertEqual(f.read(), before)

        changed = self.run_console("--check", "dll", "--format", "json")
        self.assertEqual(changed.returncode, 1, changed.stderr)
        document = json.loads(changed.stdout)
        files = {f["name"]: f for f in document["families"][0]["files"]}
        self.assertEqual(files[NAMES[0]]["status"], "Failed")
        self.assertEqual(files[NAMES[0]]["recorded"], "%08X" % zlib.crc32(NAMES[0].encode()))
        self.assertEqual(files[NAMES[0]]["found"], "%08X" % zlib.crc32(b"changed"))
        self.assertEqual(files[NAMES[1]]["status"], "Passed")

        listing = self.run_console("--autoruns")
        self.assertEqual(listing.returncode, 0, listing.stderr)
        lines = listing.stdout.decode("utf-8").splitlines()
        self.assertEqual(lines[0], "<----------HKEY LOCAL MACHINE---------->")
        self.assertIn("<----------HKEY CURRENT USER---------->", lines)

        self.assertEqual(self.run_console("--check", "exe").returncode, 2)
        self.assertEqual(self.run_console().returncode, 2)

    def test_full_autoruns_over_wines_own_registry(self):
        # Wine's own services and its 32-bit registry view are real data here.
        result = self.run_console("--autoruns", "--all", "--format", "json")
        self.assertEqual(result.returncode, 0, result.stderr)
        document = json.loads(result.stdout)
        self.assertTrue(document["complete"])
        services = {e["name"].lower(): e for loc in document["locations"] if loc["group"] == "Services"
                    for e in loc["entries"]}
        for name, image in (("plugplay", "\\plugplay.exe"), ("mountmgr", "\\mountmgr.sys")):
            self.assertIn(name, services, sorted(services))
            self.assertTrue(services[name]["image"].lower().endswith(image), services[name])
            self.assertEqual(services[name]["file"], "found", services[name])
        run_once_32 = [loc for loc in document["locations"]
                       if loc["place"] == "HKLM\\Software\\Wow6432Node\\Microsoft\\Windows\\CurrentVersion\\RunOnce"]
        self.assertEqual([(loc["view"], loc["state"]) for loc in run_once_32], [("32-bit", "listed")])

        baseline = os.path.join(self.root, "baseline.json")
        with open(baseline, "wb") as f:
            f.write(result.stdout)
        windows_path = "C:\\" + os.path.relpath(baseline, DRIVE_C).replace("/", "\\")
        same = self.run_console("--autoruns", "--all", "--compare", windows_path)
        self.assertEqual((same.returncode, same.stdout.decode("utf-8").splitlines()),
                         (0, ["Nothing added, removed or changed."]), same.stderr)


if __name__ == "__main__":
    unittest.main()
