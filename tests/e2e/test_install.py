"""The program as installed by `cmake --install`: where its data goes, its command line, and the
desktop files that come with it. The install lies in a folder nobody may write."""

import os
import shutil
import stat
import subprocess
import tempfile
import unittest

from harness import Session

BUILD = os.environ.get("KORVALEN_BUILD", "")
LICENSE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "LICENSE")


def without_display():
    env = dict(os.environ)
    for name in ("DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"):
        env.pop(name, None)
    return env


def make_read_only(top):
    for folder, _, names in os.walk(top):
        for name in names:
            path = os.path.join(folder, name)
            if not os.path.islink(path):
                os.chmod(path, os.stat(path).st_mode & ~0o222)
        os.chmod(folder, 0o555)


def make_writable(top):
    for folder, _, _ in os.walk(top):
        os.chmod(folder, 0o755)


class Installed(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.root = tempfile.mkdtemp(prefix="korvalen-install-")
        cls.prefix = os.path.join(cls.root, "usr")
        subprocess.run(["cmake", "--install", BUILD, "--prefix", cls.prefix], check=True,
                       stdout=subprocess.DEVNULL)
        make_read_only(cls.prefix)
        cls.exe = os.path.join(cls.prefix, "bin", "korvalen")
        cls.share = os.path.join(cls.prefix, "share")

    @classmethod
    def tearDownClass(cls):
        make_writable(cls.root)
        shutil.rmtree(cls.root, ignore_errors=True)

    def run_exe(self, *args):
        return subprocess.run([self.exe, *args], env=without_display(), capture_output=True, text=True,
                              timeout=30)

    def test_the_command_line_answers_without_a_display(self):
        help_ = self.run_exe("--help")
        self.assertEqual(help_.returncode, 0, help_.stderr)
        self.assertTrue(help_.stdout.startswith("Usage: korvalen"))
        for text in ("--windows-root DIR", "--windows-user NAME", "WINEPREFIX", "XDG_DATA_HOME",
                     "KORVALEN_DEFAULT_PASSWORD", "Korvalen.dat", "Integrity.dat"):
            self.assertIn(text, help_.stdout)
        self.assertEqual(help_.stderr, "")

        version = self.run_exe("--version")
        self.assertEqual(version.returncode, 0)
        self.assertRegex(version.stdout, r"^korvalen \d+\.\d+\S*\n$")

        for args, line in ((["--bogus"], "korvalen: unknown option '--bogus'"),
                           (["--windows-root"], "korvalen: option '--windows-root' needs an argument")):
            bad = self.run_exe(*args)
            self.assertEqual(bad.returncode, 2, args)
            self.assertEqual(bad.stdout, "")
            self.assertEqual(bad.stderr, line + "\nTry 'korvalen --help' for more information.\n")

    def test_the_desktop_files_pass_their_validators(self):
        desktop = os.path.join(self.share, "applications", "org.korvalen.Korvalen.desktop")
        metainfo = os.path.join(self.share, "metainfo", "org.korvalen.Korvalen.metainfo.xml")
        for command in (["desktop-file-validate", desktop], ["appstreamcli", "validate", "--no-net", metainfo]):
            result = subprocess.run(command, capture_output=True, text=True)
            self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
        # KDE Plasma knows the program its entry speaks for by the executable's full path.
        with open(desktop) as f:
            self.assertIn("\nExec=" + self.exe + "\n", f.read())
        for size in (16, 24, 32, 48, 64, 128, 256):
            icon = os.path.join(self.share, "icons", "hicolor", "%dx%d" % (size, size), "apps", "korvalen.png")
            identify = subprocess.run(["identify", "-format", "%w %h", icon], capture_output=True, text=True)
            self.assertEqual(identify.stdout, "%d %d" % (size, size), icon)
        self.assertTrue(os.path.isfile(os.path.join(self.share, "icons", "hicolor", "scalable", "apps", "korvalen.svg")))
        man = subprocess.run(["man", "-l", "-P", "cat", os.path.join(self.share, "man", "man1", "korvalen.1.gz")],
                             capture_output=True, text=True, env=dict(os.environ, MANWIDTH="80"))
        for text in ("--windows-root", "WINEPREFIX", "XDG_DATA_HOME", "WAYLAND_DISPLAY", "Integrity.dat"):
            self.assertIn(text, man.stdout)
        doc = os.path.join(self.share, "doc", "korvalen")
        with open(os.path.join(doc, "copyright")) as f:
            copyright_ = f.read()
        with open(LICENSE) as f:
            licence = f.read()
        self.assertIn("License: MIT", copyright_)
        for library in ("Qt 6", "FFmpeg", "MinGW-w64"):
            self.assertIn(library, copyright_)
        self.assertIn("Copyright (c) 2026 The Korvalen developers", licence)
        changelog = subprocess.run(["gzip", "-dc", os.path.join(doc, "changelog.gz")], capture_output=True, text=True)
        self.assertRegex(changelog.stdout, r"^korvalen \(\d+\.\d+\S*\) ")

    def test_first_start_keeps_the_data_in_a_private_xdg_folder_and_plays_the_installed_intro(self):
        data_home = os.path.join(self.root, "first", "data")
        s = Session("installed_first_start", exe=self.exe, env={"XDG_DATA_HOME": data_home})
        try:
            main = s.login()
            folder = os.path.join(data_home, "korvalen")
            self.assertEqual(stat.S_IMODE(os.stat(folder).st_mode), 0o700)
            for name in ("Korvalen.dat", "Integrity.dat"):
                self.assertTrue(os.path.isfile(os.path.join(folder, name)), name)
                self.assertEqual(stat.S_IMODE(os.stat(os.path.join(folder, name)).st_mode), 0o600, name)
            self.assertEqual(sorted(os.listdir(os.path.dirname(self.exe))), ["korvalen"])
            intro = os.path.join(folder, "test3.mpg")
            self.assertEqual(os.readlink(intro), os.path.join(self.share, "korvalen", "test3.mpg"))
            self.assertTrue(s.intro_plays(main), "the picture changes while the intro plays")
            self.assertNotIn("AddressSanitizer", s.log_text())
        finally:
            s.close()

    def test_a_data_folder_that_cannot_be_made_stops_the_start_with_a_message(self):
        blocker = os.path.join(self.root, "a-file")
        with open(blocker, "w") as f:
            f.write("not a folder")
        s = Session("installed_no_data_folder", exe=self.exe, env={"XDG_DATA_HOME": blocker})
        try:
            s.start()
            box = s.wait_message()
            s.screenshot("cannot-set-up", box)
            s.focus(box)
            s.key("Return")
            self.assertEqual(s.wait_exit(), 1)
            self.assertEqual(sorted(os.listdir(os.path.dirname(self.exe))), ["korvalen"])
        finally:
            s.close()

if __name__ == "__main__":
    unittest.main()
