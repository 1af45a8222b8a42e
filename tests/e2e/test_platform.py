import os
import subprocess
import time
import unittest

from harness import EXE, Session

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))


def without_display():
    env = dict(os.environ)
    for name in ("DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"):
        env.pop(name, None)
    return env


class NoDisplay(unittest.TestCase):
    def check_refusal(self, result):
        self.assertNotEqual(result.returncode, 0)
        self.assertGreater(result.returncode, 0, "an exit, not a crash")
        self.assertIn("no display", result.stderr)
        self.assertIn("desktop session", result.stderr)
        self.assertIn("DISPLAY=", result.stderr)
        self.assertTrue(result.stderr.startswith("korvalen: cannot start"), "its message only:\n" + result.stderr)

    def test_the_run_command_says_so_at_once(self):
        # Before anything is installed or built, so this costs no Release build.
        result = subprocess.run(["bash", os.path.join(ROOT, "scripts", "run.sh")], env=without_display(),
                                capture_output=True, text=True, timeout=30)
        self.check_refusal(result)
        self.assertEqual(result.stdout, "")

    def test_the_program_says_so_instead_of_aborting(self):
        result = subprocess.run([EXE], env=without_display(), cwd=os.path.dirname(EXE),
                                capture_output=True, text=True, timeout=30)
        self.check_refusal(result)


class UnreachableDisplay(unittest.TestCase):
    def test_a_display_that_does_not_answer_is_named_and_the_exit_is_1(self):
        number = next(n for n in range(77, 200) if not os.path.exists("/tmp/.X11-unix/X%d" % n))
        env = dict(without_display(), DISPLAY=":%d" % number)
        result = subprocess.run([EXE], env=env, cwd=os.path.dirname(EXE), capture_output=True, text=True,
                                timeout=30)
        self.assertEqual(result.returncode, 1, result.stderr)
        self.assertTrue(result.stderr.startswith('korvalen: cannot start: the X display ":%d" (DISPLAY) does not '
                                                 'answer.\n' % number), result.stderr)
        self.assertEqual(len(result.stderr.strip().splitlines()), 2, "its message only:\n" + result.stderr)


class Wayland(unittest.TestCase):
    def test_wayland_alone_gets_one_message_and_an_exit(self):
        env = dict(without_display(), WAYLAND_DISPLAY="wayland-0")
        result = subprocess.run([EXE], env=env, cwd=os.path.dirname(EXE), capture_output=True, text=True,
                                timeout=30)
        self.assertEqual(result.returncode, 1)
        self.assertTrue(result.stderr.startswith("korvalen: cannot start: this Wayland session has no X server"),
                        result.stderr)
        self.assertEqual(len(result.stderr.strip().splitlines()), 2, "its message only:\n" + result.stderr)

    def test_a_wayland_session_with_an_x_server_runs_on_x11(self):
        # The compositor named here does not exist: only the X server can show the gate.
        s = Session("wayland_with_x", env={"WAYLAND_DISPLAY": "wayland-korvalen-none", "QT_QPA_PLATFORM": "wayland"})
        try:
            s.start()
            s.gate_after_messages()
            self.assertTrue(s.running())
        finally:
            s.close()


class QuietStart(unittest.TestCase):
    def test_nothing_from_the_libraries_reaches_the_terminal(self):
        # No per-user runtime folder and no sound server, as on a plain machine.
        s = Session("quiet_start", env={"XDG_RUNTIME_DIR": None, "PULSE_SERVER": "unix:/nonexistent/pulse"})
        try:
            main = s.login()
            s.click_twips(main, 120, 240, 4800, 3600)  # Picture1: the intro, which opens the sound output
            time.sleep(2)
            self.assertTrue(s.running())
            s.screenshot("intro-without-sound", main)
            self.assertEqual(s.log_text(), "")
        finally:
            s.close()


if __name__ == "__main__":
    unittest.main()
