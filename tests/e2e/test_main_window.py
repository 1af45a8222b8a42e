import unittest

from harness import SessionTest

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


if __name__ == "__main__":
    unittest.main()
