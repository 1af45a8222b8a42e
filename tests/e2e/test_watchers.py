import os
import subprocess
import time
import unittest

from harness import SessionTest

SYSTEM_REG = """WINE REGISTRY Version 2
;; All keys relative to \\\\Machine

#arch=win64

[Software\\\\Microsoft\\\\Windows\\\\CurrentVersion\\\\Run] 1700000000
@="C:\\\\default.exe"
"Updater"="C:\\\\Program Files\\\\Updater\\\\update.exe /quiet"
"Path"=str(2):"%SystemRoot%\\\\tool.exe"
"Flags"=dword:00000001
"Blob"=hex:0a,ff

[Software\\\\Microsoft\\\\Windows\\\\CurrentVersion\\\\RunOnce] 1700000000

[Software\\\\Microsoft\\\\Windows\\\\CurrentVersion\\\\RunOnceEx] 1700000000

[Software\\\\Microsoft\\\\Windows\\\\CurrentVersion\\\\RunServices] 1700000000
"Svc"="svc.exe"

[Software\\\\Microsoft\\\\Windows\\\\CurrentVersion\\\\RunServicesOnce] 1700000000
"Caf\\xe9"="caf\\xe9.exe"
"""

USER_REG = """WINE REGISTRY Version 2
;; All keys relative to \\\\User\\\\S-1-5-21-0-0-0-1000

[Software\\\\Microsoft\\\\Windows\\\\CurrentVersion\\\\Run] 1700000000
"Tray"="C:\\\\tray.exe"

[Software\\\\Microsoft\\\\Windows\\\\CurrentVersion\\\\RunOnce] 1700000000
"""

# As a fresh prefix has it: no RunOnceEx, no RunServices, no RunServicesOnce.
PREFIX_SYSTEM_REG = """WINE REGISTRY Version 2
;; All keys relative to \\\\Machine

#arch=win64

[Software\\\\Microsoft\\\\Windows\\\\CurrentVersion\\\\Run] 1700000000
"Updater"="C:\\\\updater.exe"

[Software\\\\Microsoft\\\\Windows\\\\CurrentVersion\\\\RunOnce] 1700000000
"""

PREFIX_USER_REG = """WINE REGISTRY Version 2
;; All keys relative to \\\\User\\\\S-1-5-21-0-0-0-1000

[Software\\\\Microsoft\\\\Windows\\\\CurrentVersion\\\\Run] 1700000000
"Tray"="C:\\\\tray.exe"

[Software\\\\Microsoft\\\\Windows\\\\CurrentVersion\\\\RunOnce] 1700000000
"""

TARGET_TITLE = "Korvalen target window"


def refresh_registry(s, system_reg, user_reg):
    """Logs in over these hives, presses Refresh on the registry page; returns the main window."""
    for name, text in (("system.reg", system_reg), ("user.reg", user_reg)):
        with open(os.path.join(s.prefix, name), "w", encoding="utf-8") as f:
            f.write(text)
    main = s.login()
    s.select_tab(main, 3)
    s.click_twips(main, 120, 240, 975, 255)  # Refresh
    time.sleep(1)
    return main


class WatchersEndToEnd(SessionTest):
    def refresh_registry(self, system_reg, user_reg):
        return refresh_registry(self.s, system_reg, user_reg)

    def test_registry_watcher_lists_the_auto_start_entries(self):
        s = self.s
        main = self.refresh_registry(SYSTEM_REG, USER_REG)
        s.click_twips(main, 120, 600, 4815, 255)  # the first line of the list
        s.screenshot("registry-listing", main)
        self.assertEqual(s.visible_windows("^Korvalen$"), [], "no 'Couldn't open the registry' message")
        self.assertNotIn("AddressSanitizer", s.log_text())

    def test_registry_watcher_goes_on_past_keys_the_prefix_lacks(self):
        s = self.s
        main = self.refresh_registry(PREFIX_SYSTEM_REG, PREFIX_USER_REG)
        self.assertEqual(s.visible_windows("^Korvalen$"), [], "no 'Couldn't open the registry' message")
        # The listing ends with the current user's keys: the last line but two is its Run value.
        s.click_twips(main, 120, 600, 4815, 255)  # the first line of the list
        s.key("End", "Up", "Up")
        s.screenshot("registry-listing-on-a-prefix", main)
        s.click_twips(main, 120, 3000, 4815, 285)  # Text4
        s.key("ctrl+a", "ctrl+c")
        self.assertEqual(s.clipboard(), "Tray (C:\\tray.exe)")
        self.assertNotIn("AddressSanitizer", s.log_text())

    def test_application_watcher_activates_and_closes_a_window(self):
        s = self.s
        env = dict(os.environ, DISPLAY=s.display.name)
        target = subprocess.Popen(["xlogo", "-title", TARGET_TITLE, "-geometry", "200x150+10+10"], env=env,
                                  stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        try:
            target_window = s.wait_client_window("^" + TARGET_TITLE + "$")
            main = s.login()
            s.type_window_title(main, TARGET_TITLE)
            s.click_twips(main, 4200, 1080, 840, 300)  # Activate
            active = None
            for _ in range(50):
                active = int(s.xdotool("getactivewindow", check=False) or 0)
                if active == target_window:
                    break
                time.sleep(0.1)
            self.assertEqual(active, target_window)

            s.focus(main)
            s.click_twips(main, 4200, 1800, 855, 315)  # Close App
            question = s.wait_message()
            s.screenshot("close-question", question)
            s.key("Return")  # Yes
            target.wait(timeout=15)
            time.sleep(0.5)
            self.assertEqual(s.visible_windows("^" + TARGET_TITLE + "$"), [])
            s.screenshot("window-list-after-close", main)
            self.assertNotIn("AddressSanitizer", s.log_text())
        finally:
            if target.poll() is None:
                target.kill()

    def test_the_intro_plays_inside_the_picture(self):
        s = self.s
        main = s.login()
        changed = s.intro_plays(main)
        self.assertTrue(s.running())
        self.assertTrue(changed, "the picture changes while the intro plays")
        s.select_tab(main, 1)  # a tab click stops and closes the video
        s.select_tab(main, 0)
        s.screenshot("after-tab-click", main)
        self.assertNotIn("AddressSanitizer", s.log_text())


if __name__ == "__main__":
    unittest.main()
