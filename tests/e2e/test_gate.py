import os
import unittest

from harness import SessionTest

FIRST_RUN_TEXT = "This is your first time using Korvalen."


class GateEndToEnd(SessionTest):
    def test_first_start_announces_the_password_and_the_gate_lets_it_in(self):
        s = self.s
        s.start()
        box = s.wait_window("^Korvalen$")
        self.assertFalse(s.is_gate(box), "the first-run message comes before the gate")
        s.screenshot("first-run-message")
        data = s.file("Korvalen.dat")
        self.assertEqual(data, b"", "only the empty file exists while the message shows")

        gate = s.gate_after_messages()
        data = s.file("Korvalen.dat")
        self.assertEqual(len(data), 46)
        lines = data.split(b"\r\n")
        self.assertEqual(lines[0], b"[Korvalen]")
        self.assertTrue(lines[1].startswith(b"Password=") and len(lines[1]) == 17)
        self.assertEqual(lines[2], b"Salt=" + bytes(c + 7 for c in b"tamarack"))
        self.assertEqual(lines[3], b"")
        mode = os.stat(os.path.join(s.app, "Korvalen.dat")).st_mode & 0o777
        self.assertEqual(mode, 0o600, "only the user may read the password file")

        s.focus(gate)
        s.type("wrong")
        s.screenshot("gate-typed", gate)
        s.key("Return")
        refusal = s.wait_message()
        s.screenshot("refused")
        s.focus(refusal)
        s.key("Return")
        s.wait_gone(refusal)

        s.focus(gate)
        s.type("tamarack")
        s.key("Return")
        main = s.wait_window("^Welcome to Korvalen$")
        s.screenshot("main-window", main)
        self.assertNotIn(gate, s.visible_windows("^Korvalen$"))
        self.assertNotIn("AddressSanitizer", s.log_text())

    def test_closing_the_gate_ends_the_program_and_keeps_the_password_file(self):
        s = self.s
        s.start()
        gate = s.gate_after_messages()
        before = s.file("Korvalen.dat")
        s.close_window(gate)
        s.wait_exit(timeout=15)
        self.assertEqual(s.file("Korvalen.dat"), before)


if __name__ == "__main__":
    unittest.main()
