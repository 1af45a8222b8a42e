"""The .deb made from the Release build: its contents, and its program run where it was unpacked
(never installed on this machine)."""

import glob
import os
import shutil
import subprocess
import tempfile
import unittest

DEB_DIR = os.environ.get("KORVALEN_DEB_DIR", "")

EXPECTED = [
    "./usr/bin/korvalen",
    "./usr/share/korvalen/test3.mpg",
    "./usr/share/applications/org.korvalen.Korvalen.desktop",
    "./usr/share/metainfo/org.korvalen.Korvalen.metainfo.xml",
    "./usr/share/man/man1/korvalen.1.gz",
    "./usr/share/doc/korvalen/copyright",
    "./usr/share/doc/korvalen/changelog.gz",
    "./usr/share/icons/hicolor/scalable/apps/korvalen.svg",
] + ["./usr/share/icons/hicolor/%dx%d/apps/korvalen.png" % (n, n) for n in (16, 24, 32, 48, 64, 128, 256)]


class Package(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        found = glob.glob(os.path.join(DEB_DIR, "korvalen_*.deb"))
        if len(found) != 1:
            raise RuntimeError("expected one korvalen_*.deb in %r, found %r" % (DEB_DIR, found))
        cls.deb = found[0]
        cls.root = tempfile.mkdtemp(prefix="korvalen-deb-")

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.root, ignore_errors=True)

    def test_the_package_holds_the_install_and_names_its_libraries(self):
        listing = subprocess.run(["dpkg-deb", "-c", self.deb], capture_output=True, text=True, check=True).stdout
        entries = {line.split()[5]: line.split()[0] for line in listing.splitlines()}
        for path in EXPECTED:
            self.assertIn(path, entries)
        self.assertEqual(entries["./usr/bin/korvalen"], "-rwxr-xr-x")
        # Nothing of the build tree or the data files of a run.
        for path in entries:
            self.assertTrue(path.startswith("./usr/"), path)
            self.assertNotRegex(path, r"\.dat$|CMake|/build/")
        fields = subprocess.run(["dpkg-deb", "-f", self.deb, "Package", "Version", "Depends"], capture_output=True,
                                text=True, check=True).stdout
        self.assertIn("Package: korvalen", fields)
        for library in ("libqt6widgets6", "libqt6multimedia6", "libavformat", "libx11-6", "libxres1"):
            self.assertIn(library, fields)

    def test_lintian_finds_no_error_and_none_of_the_packaging_faults(self):
        result = subprocess.run(["lintian", "--tag-display-limit", "0", self.deb], capture_output=True, text=True,
                                timeout=240)
        report = result.stdout + result.stderr
        errors = [line for line in report.splitlines() if line.startswith("E: ")]
        self.assertEqual(errors, [], report)
        for tag in ("no-copyright-file", "no-changelog", "uncompressed-manual-page", "bogus-mail-host",
                    "extended-description-line-too-long"):
            self.assertNotIn(" " + tag, report)

    def test_the_unpacked_program_answers_its_command_line(self):
        target = os.path.join(self.root, "unpacked")
        subprocess.run(["dpkg-deb", "-x", self.deb, target], check=True)
        exe = os.path.join(target, "usr", "bin", "korvalen")
        env = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM")}
        version = subprocess.run([exe, "--version"], env=env, capture_output=True, text=True, timeout=30)
        self.assertEqual((version.returncode, version.stderr), (0, ""))
        fields = subprocess.run(["dpkg-deb", "-f", self.deb, "Version"], capture_output=True, text=True).stdout
        self.assertEqual(version.stdout, "korvalen %s\n" % fields.strip())
        help_ = subprocess.run([exe, "--help"], env=env, capture_output=True, text=True, timeout=30)
        self.assertEqual(help_.returncode, 0)
        self.assertIn("--windows-root DIR", help_.stdout)
        bad = subprocess.run([exe, "-platform", "xcb"], env=env, capture_output=True, text=True, timeout=30)
        self.assertEqual(bad.returncode, 2)
        self.assertEqual(bad.stderr, "korvalen: unknown option '-platform'\nTry 'korvalen --help' for more information.\n")


if __name__ == "__main__":
    unittest.main()
