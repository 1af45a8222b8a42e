"""korvalen.exe under Wine: first start, the gate, every tab, a change of password, a DLL test, the
registry's Run values, the window list and the intro."""

import os
import shutil
import time
import unittest
import zlib

from wine_harness import WineSessionTest

OFFSET = 7  # the program's scramble offset
SETTINGS_FRAME = (120, 360)
TABS = ["main", "settings", "appwatch", "regwatch", "integritychecker"]


def record(content):
    return bytes(c + OFFSET for c in b"%08X" % zlib.crc32(content))


class WineProgramEndToEnd(WineSessionTest):
    def test_first_start_gate_and_every_tab(self):
        s = self.s
        started = time.time()
        s.start()
        box = s.wait_window("^Korvalen$", timeout=60)
        self.assertFalse(s.is_gate(box), "the first-run message comes before the gate")
        print("first window after %.1f s" % (time.time() - started))
        s.screenshot("first-run-message")
        self.assertEqual(s.file("Korvalen.dat"), b"", "only the empty file exists while the message shows")

        gate = s.gate_after_messages(timeout=60)
        data = s.file("Korvalen.dat")
        lines = data.split(b"\r\n")
        self.assertEqual(len(data), 46)
        self.assertEqual(lines[0], b"[Korvalen]")
        self.assertTrue(lines[1].startswith(b"Password=") and len(lines[1]) == 17)
        self.assertEqual(lines[2], b"Salt=" + bytes(c + OFFSET for c in b"tamarack"))
        self.assertEqual(lines[3], b"")
        s.screenshot("gate", gate)

        s.enter_password(gate, "wrong")
        s.answer_and_wait_gone()
        s.enter_password(gate, "tamarack")
        main = s.wait_window("^Welcome to Korvalen$")
        self.assertEqual(s.geometry(main)[2:], (351, 294), "5265 x 4410 twips at 96 dpi")
        for index, name in enumerate(TABS):
            s.select_tab(main, index)
            s.screenshot("tab-" + name, main)
        self.assertNotIn(gate, s.visible_windows("^Korvalen$"))

        s.close_window(main)
        self.assertEqual(s.wait_exit(timeout=20), 0)

    def test_a_changed_password_opens_the_gate_next_time(self):
        s = self.s
        main = s.login()
        s.select_tab(main, 1)
        for (top, text) in ((360, "tamarack"), (840, "juniper"), (1320, "juniper")):
            s.click_twips(main, 120, top, 1695, 285, frame=SETTINGS_FRAME)
            s.type(text)
        s.screenshot("settings-filled", main)
        before = s.file("Korvalen.dat")
        s.click_twips(main, 3960, 1080, 975, 495, frame=SETTINGS_FRAME)  # Save Password
        s.answer_message()
        self.assertNotEqual(s.file("Korvalen.dat"), before)
        s.close_window(main)
        s.wait_exit(timeout=20)

        main = s.login(password="juniper")
        self.assertTrue(s.running())

    def test_dll_test_records_the_checksums_of_the_system_folder(self):
        s = self.s
        os.makedirs(s.system, exist_ok=True)
        system32 = os.path.join(s.drive_c, "windows", "system32")
        copied = sorted(n for n in os.listdir(system32) if n.lower().endswith(".dll"))[:40]
        for name in copied:
            shutil.copy2(os.path.join(system32, name), s.system)
        with open(os.path.join(s.system, "KORVALEN-E2E.DLL"), "wb") as f:
            f.write(b"planted by the test")
        try:
            main = s.login()
            s.start_dll_test(main, b"\r\nKORVALEN-E2E.DLL=" + record(b"planted by the test") + b"*E\r\n",
                             timeout=120)
            time.sleep(1)
            s.screenshot("dll-test", main)
            database = s.file("Integrity.dat")
            section = database.split(b"[DLL]\r\n", 1)[1].split(b"\r\nNULL*E\r\n", 1)[0]
            recorded = dict(line.split(b"=", 1) for line in section.split(b"\r\n") if b"=" in line)
            on_disk = sorted(n for n in os.listdir(s.system) if n.lower().endswith(".dll"))
            self.assertEqual(sorted(recorded, key=bytes.lower), sorted((n.encode() for n in on_disk), key=bytes.lower))
            for name in on_disk:
                with open(os.path.join(s.system, name), "rb") as f:
                    self.assertEqual(recorded[name.encode()], record(f.read()) + b"*E", name)
        finally:
            shutil.rmtree(s.system, ignore_errors=True)

    def test_registry_lists_the_run_values_of_both_hives(self):
        s = self.s
        run = "Software\\Microsoft\\Windows\\CurrentVersion\\Run"
        for hive, name, data in (("HKLM", "KorvalenMachine", "C:\\machine.exe /quiet"),
                                 ("HKCU", "KorvalenUser", "C:\\user.exe")):
            result = s.wine("reg", "add", hive + "\\" + run, "/v", name, "/d", data, "/f")
            self.assertEqual(result.returncode, 0, result.stderr)
        main = s.login()
        s.select_tab(main, 3)
        s.click_twips(main, 120, 240, 975, 255)  # Refresh
        time.sleep(1)
        self.assertEqual(s.visible_windows("^Korvalen$"), [], "no 'Couldn't open the registry' message")
        s.screenshot("registry-listing", main)
        # The machine's keys come first, the current user's last.
        first = [s.registry_line(main, ["Down"] * row) for row in range(5)]
        last = [s.registry_line(main, ["End"] + ["Up"] * row) for row in range(6)]
        lines = first + last[::-1]
        self.assertEqual(first[:4], ["<----------HKEY LOCAL MACHINE---------->", "  ", "|--Loaded in RUN--|",
                                     "KorvalenMachine (C:\\machine.exe /quiet)"])
        self.assertIn("<----------HKEY CURRENT USER---------->", last)
        self.assertIn("KorvalenUser (C:\\user.exe)", last)
        self.assertLess(lines.index("<----------HKEY CURRENT USER---------->"), lines.index("KorvalenUser (C:\\user.exe)"))

    def test_window_list_closes_a_window_by_its_title(self):
        s = self.s
        notepad = s.wine("notepad", wait=False)
        s.wait_window("Notepad$", timeout=60)
        title = s.window_title(s.wait_window("Notepad$"))
        main = s.login()
        s.type_window_title(main, title)
        s.click_twips(main, 4200, 1800, 855, 315)  # Close App
        question = s.wait_message()
        s.screenshot("close-question", question)
        s.focus(question)
        s.key("Return")  # Yes
        notepad.wait(timeout=20)
        self.assertEqual(s.visible_windows("Notepad$"), [])
        self.assertTrue(s.running())

    def test_a_click_on_the_picture_opens_the_intro_in_it(self):
        s = self.s
        main = s.login()
        s.click_twips(main, 120, 240, 4800, 3600)  # Picture1
        time.sleep(2)
        s.screenshot("intro", main)
        # Wine's device opens the video in the picture but cannot count its frames, so nothing
        # plays; the program must go on without a message.
        self.assertTrue(s.running())
        self.assertEqual(s.visible_windows("^Korvalen$"), [])
        s.select_tab(main, 1)  # a tab click stops and closes the video
        s.select_tab(main, 0)
        s.screenshot("after-tab-click", main)
        self.assertTrue(s.running())


if __name__ == "__main__":
    unittest.main()
