import os
import shutil
import subprocess
import tempfile
import time
import unittest

from harness import Session, SessionTest

PAGES = ["main", "settings", "appwatch", "regwatch", "integritychecker"]


class MainWindowEndToEnd(SessionTest):
    def test_each_tab_shows_its_page(self):
        s = self.s
        main = s.login()
        for index, name in enumerate(PAGES):
            s.select_tab(main, index)
            s.screenshot("page-" + name, main)
        self.assertTrue(s.running())
        self.assertNotIn("AddressSanitizer", s.log_text())

    def test_a_changed_password_opens_the_next_start(self):
        s = self.s
        main = s.login()
        before = s.file("Korvalen.dat")
        s.select_tab(main, 1)
        s.click_twips(main, 120, 360, 1695, 285)  # Text1
        s.type("tamarack")
        s.key("Tab")
        s.type("Juniper 7")
        s.key("Tab")
        s.type("Juniper 7")
        s.screenshot("settings-filled", main)
        s.key("Return")
        box = s.answer_message()
        s.wait_gone(box)
        after = s.file("Korvalen.dat")
        self.assertEqual(after.split(b"\r\n")[0], before.split(b"\r\n")[0])
        self.assertNotEqual(after.split(b"\r\n")[1], before.split(b"\r\n")[1])
        self.assertEqual(after.split(b"\r\n")[2], b"Salt=" + bytes(c + 7 for c in b"Juniper 7"))
        self.assertTrue(after.endswith(b"\r\n") and after.count(b"\r\n") == 3)

        s.close_window(main)
        s.wait_exit(timeout=15)

        main = s.login("Juniper 7")
        s.screenshot("after-restart", main)


class ThemeFont(unittest.TestCase):
    """A platform theme that sets a desktop-wide font (qt6ct here, as Plasma does) changes nothing in
    the windows: they are laid out for their own fonts."""

    def integrity_page(self, name, env):
        s = Session(name, env=env)
        try:
            main = s.login()
            s.focus(main)
            # From the first page round to the last, the integrity checker, by the keyboard alone.
            s.key("ctrl+shift+Tab")
            time.sleep(0.5)
            shot = s.screenshot("integrity-page", main)
            self.assertTrue(s.running())
            self.assertNotIn("AddressSanitizer", s.log_text())
            return shot
        finally:
            s.close()

    def test_a_theme_font_cuts_no_caption(self):
        config = tempfile.mkdtemp(prefix="korvalen-theme-")
        try:
            os.makedirs(os.path.join(config, "qt6ct"))
            with open(os.path.join(config, "qt6ct", "qt6ct.conf"), "w") as f:
                f.write('[Fonts]\ngeneral="DejaVu Sans,10"\nfixed="DejaVu Sans Mono,10"\n')
            plain = self.integrity_page("theme_font_none", {"QT_QPA_PLATFORMTHEME": None})
            themed = self.integrity_page("theme_font_qt6ct",
                                         {"QT_QPA_PLATFORMTHEME": "qt6ct", "XDG_CONFIG_HOME": config})
        finally:
            shutil.rmtree(config, ignore_errors=True)
        differ = subprocess.run(["compare", "-metric", "AE", plain, themed, "null:"], capture_output=True,
                                text=True)
        self.assertEqual(differ.stderr.strip(), "0", "the page under the theme font differs: %s, %s"
                         % (plain, themed))


if __name__ == "__main__":
    unittest.main()
