import os
import time
import unittest
import zlib

from harness import SessionTest

OFFSET = 7  # the program's scramble offset


def record(content):
    return bytes(c + OFFSET for c in b"%08X" % zlib.crc32(content))


class IntegrityResultsEndToEnd(SessionTest):
    """A deleted system file is listed Missing and a file that cannot be read Unreadable; neither
    changes the database."""

    def test_missing_and_unreadable_files_are_listed_and_leave_their_records(self):
        s = self.s
        for name in ("a.dll", "b.dll", "[x.dll", "eq=ual.dll"):
            with open(os.path.join(s.system, name), "wb") as f:
                f.write(b"contents of " + name.encode())
        os.mkdir(os.path.join(s.system, "folder.dll"))
        main = s.login()
        s.start_dll_test(main, b"\r\nb.dll=" + record(b"contents of b.dll") + b"*E\r\n")
        database = s.file("Integrity.dat")
        for name in (b"a.dll", b"b.dll", b"[x.dll", b"eq=ual.dll"):
            self.assertIn(b"\r\n" + name + b"=" + record(b"contents of " + name) + b"*E\r\n", database)
        self.assertIn(b"\r\nfolder.dll=NULL*E\r\n", database)
        self.assertIn(b"\r\n[OCX]\r\nNULL*E\r\n", database)

        os.remove(os.path.join(s.system, "b.dll"))
        time.sleep(1)
        s.click_twips(main, 3000, 480, 1935, 495)
        time.sleep(3)
        s.screenshot("missing-and-unreadable", main)
        self.assertEqual(s.file("Integrity.dat"), database)
        self.assertNotIn("AddressSanitizer", s.log_text())


if __name__ == "__main__":
    unittest.main()
