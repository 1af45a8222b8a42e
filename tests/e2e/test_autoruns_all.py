"""--autoruns --all and --compare through the real executable: every location over a Wine-style
prefix and over the offline tree, the JSON against the README, and a compare after a service was
added and a Run value removed."""

import json
import os
import shutil
import unittest

from test_command_line import INSTALL, Prefix, check_shape, lines, readme_shapes

AUTOSTART = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "data", "autostart")
# Shell links and task files made by tests/data/autostart/make-fixtures.py, and where they go in C:.
COPIED = (("links/Tray Helper.lnk", "ProgramData/Microsoft/Windows/Start Menu/Programs/StartUp/Tray Helper.lnk"),
          ("links/Damaged.lnk", "ProgramData/Microsoft/Windows/Start Menu/Programs/StartUp/Damaged.lnk"),
          ("tasks/Updaters/Tray Helper Logon", "windows/system32/Tasks/Updaters/Tray Helper Logon"),
          ("tasks/Broken/Half Written", "windows/system32/Tasks/Broken/Half Written"))

SYSTEM_REG = r"""WINE REGISTRY Version 2
;; All keys relative to \\Machine

#arch=win64

[Software\\Microsoft\\Windows\\CurrentVersion\\Run] 1700000000
"Updater"="\"C:\\Program Files\\Updater\\update.exe\" /quiet"
"Ghost"="C:\\gone\\ghost.exe"

[Software\\Microsoft\\Windows\\CurrentVersion\\RunOnce] 1700000000

[Software\\Microsoft\\Windows NT\\CurrentVersion\\Winlogon] 1700000000
"Shell"="explorer.exe"
"Userinit"="C:\\windows\\system32\\userinit.exe,"

[Software\\Microsoft\\Windows NT\\CurrentVersion\\Windows] 1700000000
"AppInit_DLLs"="C:\\hook\\hook.dll"
"LoadAppInit_DLLs"=dword:00000001

[Software\\Microsoft\\Windows NT\\CurrentVersion\\Image File Execution Options\\sethc.exe] 1700000000
"Debugger"="C:\\windows\\system32\\cmd.exe"

[Software\\Microsoft\\Active Setup\\Installed Components\\{C0FFEE00-0000-0000-0000-000000000001}] 1700000000
"StubPath"="C:\\setup\\stub.exe /install"

[Software\\Wow6432Node\\Microsoft\\Windows\\CurrentVersion\\Run] 1700000000
"Legacy32"="C:\\Program Files (x86)\\Legacy\\legacy.exe"

[System\\Select] 1700000000
"Current"=dword:00000001

[System\\ControlSet001\\Control\\Session Manager] 1700000000
"BootExecute"=str(7):"autocheck autochk *\0\0"

[System\\ControlSet001\\Services\\KorvAgent] 1700000000
"ImagePath"=str(2):"%SystemRoot%\\system32\\korvagent.exe"
"Start"=dword:00000002
"Type"=dword:00000010

[System\\ControlSet001\\Services\\OnDemand] 1700000000
"ImagePath"="C:\\ondemand.exe"
"Start"=dword:00000003
"Type"=dword:00000010
"""

USER_REG = r"""WINE REGISTRY Version 2
;; All keys relative to \\User\\S-1-5-21-0-0-0-1000

[Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders] 1700000000
"AppData"="C:\\users\\tester\\AppData\\Roaming"
"Startup"="C:\\users\\tester\\AppData\\Roaming\\Microsoft\\Windows\\Start Menu\\Programs\\Startup"

[Software\\Microsoft\\Windows\\CurrentVersion\\Run] 1700000000
"Tray"="C:\\tray.exe"
"""

NEW_SERVICE = r"""
[System\\ControlSet001\\Services\\Intruder] 1700000000
"ImagePath"="C:\\intruder.exe"
"Start"=dword:00000002
"Type"=dword:00000010
"""

FILES = ("Program Files/Updater/update.exe", "Program Files (x86)/Legacy/legacy.exe", "windows/system32/korvagent.exe",
         "windows/system32/userinit.exe", "windows/system32/cmd.exe", "tray.exe",
         "ProgramData/Microsoft/Windows/Start Menu/Programs/StartUp/launch.bat",
         "users/tester/AppData/Roaming/Microsoft/Windows/Start Menu/Programs/Startup/mine.cmd")


def entries(document):
    """{(group, place, view, name): entry} of a --all document."""
    return {(loc["group"], loc["place"], loc["view"], e["name"]): e
            for loc in document["locations"] for e in loc["entries"]}


class FullAutorunsEndToEnd(unittest.TestCase):
    def setUp(self):
        self.p = Prefix()
        self.addCleanup(self.p.close)
        drive_c = os.path.join(self.p.prefix, "drive_c")
        for name in FILES:
            os.makedirs(os.path.dirname(os.path.join(drive_c, name)), exist_ok=True)
            with open(os.path.join(drive_c, name), "wb") as f:
                f.write(b"MZ")
        for source, name in COPIED:
            os.makedirs(os.path.dirname(os.path.join(drive_c, name)), exist_ok=True)
            shutil.copy(os.path.join(AUTOSTART, source), os.path.join(drive_c, name))
        self.registry(SYSTEM_REG, USER_REG)

    def registry(self, system_reg, user_reg):
        for name, text in (("system.reg", system_reg), ("user.reg", user_reg)):
            with open(os.path.join(self.p.prefix, name), "w", encoding="utf-8") as f:
                f.write(text)

    def report(self, *args):
        result = self.p.run("--autoruns", "--all", "--format", "json", *args)
        self.assertEqual(result.returncode, 0, result.stderr)
        document = json.loads(result.stdout)
        check_shape(self, document, readme_shapes()["autoruns-all"])
        return document

    def test_every_location_of_the_prefix(self):
        found = entries(self.report())
        run = "HKLM\\Software\\Microsoft\\Windows\\CurrentVersion\\Run"
        expected = {
            ("Run keys", run, "64-bit", "Updater"): ("C:\\Program Files\\Updater\\update.exe", "found"),
            ("Run keys", run, "64-bit", "Ghost"): ("C:\\gone\\ghost.exe", "not found"),
            ("Run keys", "HKLM\\Software\\Wow6432Node\\Microsoft\\Windows\\CurrentVersion\\Run", "32-bit",
             "Legacy32"): ("C:\\Program Files (x86)\\Legacy\\legacy.exe", "found"),
            ("Run keys", "HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Run", "", "Tray"):
                ("C:\\tray.exe", "found"),
            ("Winlogon", "HKLM\\Software\\Microsoft\\Windows NT\\CurrentVersion\\Winlogon", "64-bit", "Userinit"):
                ("C:\\windows\\system32\\userinit.exe", "found"),
            ("Winlogon", "HKLM\\Software\\Microsoft\\Windows NT\\CurrentVersion\\Windows", "64-bit", "AppInit_DLLs"):
                ("C:\\hook\\hook.dll", "not found"),
            ("Services", "HKLM\\System\\ControlSet001\\Services", "", "KorvAgent"):
                ("C:\\windows\\system32\\korvagent.exe", "found"),
        }
        for key, (image, state) in expected.items():
            self.assertIn(key, found, sorted(found))
            self.assertEqual(found[key]["image"].lower(), image.lower(), key)
            self.assertEqual(found[key]["file"], state, key)
        self.assertNotIn(("Services", "HKLM\\System\\ControlSet001\\Services", "", "OnDemand"), found,
                         "a service started on demand does not start by itself")
        groups = {group for group, _, _, _ in found}
        self.assertLessEqual({"Debuggers", "Active Setup", "Boot execute"}, groups)
        common = "C:\\ProgramData\\Microsoft\\Windows\\Start Menu\\Programs\\StartUp"
        mine = "C:\\users\\tester\\AppData\\Roaming\\Microsoft\\Windows\\Start Menu\\Programs\\Startup"
        link = found[("Startup folders", common, "", "Tray Helper.lnk")]
        self.assertEqual(link["image"], "C:\\Program Files\\Tray Helper\\trayhelper.exe")
        self.assertIn(("Startup folders", common, "", "launch.bat"), found)
        self.assertIn(("Startup folders", mine, "", "mine.cmd"), found)
        task = found[("Scheduled tasks", "C:\\Windows\\System32\\Tasks", "", "\\Updaters\\Tray Helper Logon")]
        self.assertIn({"name": "Triggers", "value": "logon"}, task["details"])
        unreadable = {item["name"] for loc in self.report()["locations"] for item in loc["unreadable"]}
        self.assertEqual(unreadable, {"Damaged.lnk", "\\Broken\\Half Written"})

        text = self.p.run("--autoruns", "--all")
        self.assertEqual(text.returncode, 0, text.stderr)
        self.assertIn("      file: C:\\gone\\ghost.exe (file not found)", lines(text))
        self.assertIn("<----------HKEY LOCAL MACHINE---------->", lines(text), "the seven keys come first")

    def test_offline_tree_lists_every_group(self):
        tree = os.path.join(self.p.root, "win")
        shutil.copytree(INSTALL, tree, symlinks=True)
        for source, name in COPIED:
            name = name.replace("windows/system32", "Windows/System32")  # as the tree spells them
            os.makedirs(os.path.dirname(os.path.join(tree, name)), exist_ok=True)
            shutil.copy(os.path.join(AUTOSTART, source), os.path.join(tree, name))
        document = self.report("--windows-root", tree)
        groups = {loc["group"] for loc in document["locations"]}
        self.assertEqual(groups, set(readme_shapes()["autoruns-all"]["locations[].group"][2]))
        for group in groups:
            self.assertTrue(any(loc["entries"] for loc in document["locations"] if loc["group"] == group), group)
        views = {loc["view"] for loc in document["locations"] if loc["entries"]}
        self.assertLessEqual({"64-bit", "32-bit"}, views)

    def test_compare_names_what_was_added_and_removed(self):
        baseline = os.path.join(self.p.root, "baseline.json")
        with open(baseline, "w", encoding="utf-8") as f:
            json.dump(self.report(), f)
        same = self.p.run("--autoruns", "--all", "--compare", baseline)
        self.assertEqual((same.returncode, lines(same)), (0, ["Nothing added, removed or changed."]), same.stderr)

        self.registry(SYSTEM_REG.replace('"Ghost"="C:\\\\gone\\\\ghost.exe"\n', "") + NEW_SERVICE, USER_REG)
        changed = self.p.run("--autoruns", "--all", "--compare", baseline)
        self.assertEqual(changed.returncode, 1, changed.stderr)
        out = lines(changed)
        self.assertEqual(out[out.index("Added:") + 1], "  HKLM\\System\\ControlSet001\\Services: Intruder")
        self.assertEqual(out[out.index("Removed:") + 1],
                         "  HKLM\\Software\\Microsoft\\Windows\\CurrentVersion\\Run (64-bit): Ghost")
        self.assertNotIn("Changed:", out)

        as_json = self.p.run("--autoruns", "--all", "--compare", baseline, "--format", "json")
        self.assertEqual(as_json.returncode, 1, as_json.stderr)
        document = json.loads(as_json.stdout)
        check_shape(self, document, readme_shapes()["autoruns-compare"])
        self.assertEqual([c["after"]["name"] for c in document["added"]], ["Intruder"])
        self.assertEqual([c["before"]["name"] for c in document["removed"]], ["Ghost"])

        # Removed alone is no alarm.
        with open(baseline, "w", encoding="utf-8") as f:
            json.dump(self.report(), f)
        self.registry(SYSTEM_REG.replace('"Ghost"="C:\\\\gone\\\\ghost.exe"\n', ""), USER_REG)
        self.assertEqual(self.p.run("--autoruns", "--all", "--compare", baseline).returncode, 0)

        # A task file damaged since hides what it starts: no quiet removal.
        task = os.path.join(self.p.prefix, "drive_c", "windows/system32/Tasks/Updaters/Tray Helper Logon")
        with open(task, "r+b") as f:
            f.truncate(40)
        damaged = self.p.run("--autoruns", "--all", "--compare", baseline)
        self.assertEqual(damaged.returncode, 1, damaged.stderr)
        out = lines(damaged)
        self.assertEqual(out[out.index("Unreadable now:") + 1],
                         "  C:\\Windows\\System32\\Tasks: \\Updaters\\Tray Helper Logon")

    def test_a_baseline_that_is_not_a_report(self):
        for name, content in (("listing.json", b'{"complete": true, "entries": []}'), ("text.json", b"Run keys\n")):
            path = os.path.join(self.p.root, name)
            with open(path, "wb") as f:
                f.write(content)
            result = self.p.run("--autoruns", "--all", "--compare", path)
            self.assertEqual((result.returncode, result.stdout), (3, b""), name)
            self.assertEqual(result.stderr.decode().splitlines()[-1][:len("korvalen: '" + path)],
                             "korvalen: '" + path, name)
        missing = self.p.run("--autoruns", "--all", "--compare", os.path.join(self.p.root, "none.json"))
        self.assertEqual(missing.returncode, 3)


if __name__ == "__main__":
    unittest.main()
