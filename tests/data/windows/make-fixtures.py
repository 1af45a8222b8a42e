#!/usr/bin/env python3
"""Makes the binary hive fixtures and the fixture Windows installation beside this script.

A hive cannot be created by hivex, only changed: an empty hive (a base block, one hbin, a root key
and its security cell) is written here, then .reg text is merged into copies with
`hivexregedit --merge` (Debian: libwin-hivex-perl).

    make-fixtures.py                 # rewrites hives/ and install/ (committed)
    make-fixtures.py --big OUT --mb N  # a SOFTWARE hive of about N MB, for the benchmark
    make-fixtures.py --big-system OUT --mb N  # a SYSTEM hive of about N MB: many services
"""

import argparse
import os
import shutil
import struct
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
HBIN_SIZE = 4096
# A fixed time (2024-01-01) keeps the outputs the same from run to run.
FILETIME = 133485408000000000


def checksum(base):
    """XOR of the base block's first 508 bytes as little-endian 32-bit words."""
    x = 0
    for (word,) in struct.iter_unpack("<I", base[:508]):
        x ^= word
    if x == 0xFFFFFFFF:
        return 0xFFFFFFFE
    return x if x != 0 else 1


def cell(payload):
    """An allocated cell: a negative size, then the payload, padded to 8 bytes."""
    size = (4 + len(payload) + 7) & ~7
    return struct.pack("<i", -size) + payload + b"\0" * (size - 4 - len(payload))


def empty_hive(root_name=b"ROOT"):
    root_offset = 0x20  # cell offsets count from the first hbin
    nk_size = (4 + 0x4C + len(root_name) + 7) & ~7
    sk_offset = root_offset + nk_size
    nk = b"nk" + struct.pack(
        "<HQIIIIIIIIIIIIIIIHH",
        0x2C,  # hive entry, cannot be deleted, name stored as Latin-1
        FILETIME, 0,
        0xFFFFFFFF,  # parent: none
        0, 0, 0xFFFFFFFF, 0xFFFFFFFF,  # subkeys, volatile subkeys and their lists
        0, 0xFFFFFFFF,  # values and their list
        sk_offset, 0xFFFFFFFF,  # security cell, class name
        0, 0, 0, 0, 0,  # largest names and data, work variable
        len(root_name), 0) + root_name
    # A self-relative security descriptor without owner, group or access lists.
    descriptor = struct.pack("<BBHIIII", 1, 0, 0x8004, 0, 0, 0, 0)
    sk = b"sk" + struct.pack("<HIIII", 0, sk_offset, sk_offset, 1, len(descriptor)) + descriptor
    cells = cell(nk) + cell(sk)
    free = HBIN_SIZE - 32 - len(cells)
    hbin = b"hbin" + struct.pack("<IIQQI", 0, HBIN_SIZE, 0, FILETIME, 0) + cells + struct.pack("<i", free)
    hbin += b"\0" * (HBIN_SIZE - len(hbin))

    base = bytearray(4096)
    base[0:4] = b"regf"
    struct.pack_into("<IIQIIIIIII", base, 4, 1, 1, FILETIME, 1, 3, 0, 1, root_offset, HBIN_SIZE, 1)
    struct.pack_into("<I", base, 508, checksum(base))
    return bytes(base) + hbin


def with_parents(reg_text, known):
    """hivexregedit creates a key only under an existing one: name every parent first."""
    out = []
    for line in reg_text.splitlines():
        if line.startswith("[\\") and line.endswith("]"):
            parts = line[2:-1].split("\\")
            for depth in range(1, len(parts)):
                parent = "\\".join(parts[:depth])
                if parent not in known:
                    known.add(parent)
                    out += ["[\\%s]" % parent, ""]
            known.add("\\".join(parts))
        out.append(line)
    return "\n".join(out) + "\n"


def merge(hive, reg_text, known=None):
    reg_text = with_parents(reg_text, set() if known is None else known)
    with tempfile.NamedTemporaryFile("w", suffix=".reg", delete=False, encoding="utf-8") as f:
        f.write("Windows Registry Editor Version 5.00\n\n" + reg_text)
        name = f.name
    try:
        # Names outside ASCII are read from the .reg text as UTF-8.
        subprocess.run(["hivexregedit", "--merge", hive, name], check=True, env=dict(os.environ, PERL_UNICODE="SDA"))
    finally:
        os.remove(name)


def make_hive(path, reg_text):
    with open(path, "wb") as f:
        f.write(empty_hive())
    if reg_text:
        merge(path, reg_text)


def utf16_hex(text, kind):
    data = (text + "\0").encode("utf-16-le")
    return "hex(%x):%s" % (kind, ",".join("%02x" % b for b in data))


RUN = r"\Microsoft\Windows\CurrentVersion\Run"

SOFTWARE = r"""[\Microsoft\Cryptography]
"MachineGuid"="4f1c2a3b-5d6e-4f70-8192-a3b4c5d6e7f8"

[\Microsoft\Windows\CurrentVersion\Run]
"SecurityHealth"="C:\\Windows\\System32\\SecurityHealthSystray.exe"
"Updater"="C:\\Program Files\\Updater\\upd.exe /background"
"Expanded"=%(expand)s
"Multi"=%(multi)s
"Flags"=dword:0000002a
"Blob"=hex:0a,ff
"Quad"=hex(b):01,02,03,04,05,06,07,08
"Nothing"=hex(0):
"Odd"=hex(4d2):01
@="default command"
"Café Ω"=%(naive)s

[\Microsoft\Windows\CurrentVersion\RunOnce]
"Cleanup"="C:\\Windows\\cleanup.cmd"
"Long"="%(long)s"
"AfterLong"="shown when names are listed without their data"

[\Microsoft\Windows\CurrentVersion\Huge]
"Big"="%(big)s"

[\Microsoft\Windows\CurrentVersion\Order\zeta]

[\Microsoft\Windows\CurrentVersion\Order\Alpha]

[\Microsoft\Windows\CurrentVersion\Order\beta]

[\Microsoft\Windows\CurrentVersion\Order\Gamma]
""" % {
    "expand": utf16_hex("%SystemRoot%\\expand.exe", 2),
    "multi": utf16_hex("one\0two", 7),
    "naive": utf16_hex("naïve ☃", 1),
    "long": "L" * 300,
    "big": "B" * 40000,
}

USERS = {
    "Alice": r"""[\Software\Microsoft\Windows\CurrentVersion\Run]
"AliceChat"="C:\\Users\\Alice\\AppData\\chat.exe --tray"

[\Software\Microsoft\Windows\CurrentVersion\RunOnce]
"AliceSetup"="C:\\Users\\Alice\\setup.exe"
""",
    "bob": r"""[\Software\Microsoft\Windows\CurrentVersion\Run]
"BobSync"="C:\\Users\\bob\\sync.exe"
""",
}

# What the installation's own SOFTWARE hive holds beyond the one above: an entry in every auto-start
# location of both registry views, some whose file is in the tree (AUTOSTART_FILES), some whose file is gone.
SOFTWARE_AUTOSTART = r"""[\Microsoft\Windows NT\CurrentVersion]
"SystemRoot"="C:\\Windows"

[\Microsoft\Windows\CurrentVersion]
"ProgramFilesDir"="C:\\Program Files"
"ProgramFilesDir (x86)"="C:\\Program Files (x86)"

[\Microsoft\Windows NT\CurrentVersion\ProfileList]
"ProgramData"=%(programdata)s
"ProfilesDirectory"=%(profiles)s

[\Microsoft\Windows\CurrentVersion\RunOnceEx\0001]
@="Finishing the agent's setup"
"Finish"="C:\\Program Files\\Agent\\agent.exe /finish"

[\Microsoft\Windows\CurrentVersion\Policies\Explorer\Run]
"1"="C:\\ProgramData\\policy.exe"

[\Wow6432Node\Microsoft\Windows\CurrentVersion\Run]
"OldAgent"="\"C:\\Program Files (x86)\\Old\\old32.exe\" /tray"
"GoneAgent"="C:\\Program Files (x86)\\Gone\\gone32.exe -q"

[\Wow6432Node\Microsoft\Windows\CurrentVersion\RunOnce]
"Once32"=%(once32)s

[\Wow6432Node\Microsoft\Windows\CurrentVersion\RunOnceEx\0001]
"Step32"="||C:\\Windows\\SysWOW64\\step32.dll|Run|"

[\Microsoft\Windows NT\CurrentVersion\Winlogon]
"Shell"="explorer.exe"
"Userinit"="C:\\Windows\\system32\\userinit.exe,"

[\Wow6432Node\Microsoft\Windows NT\CurrentVersion\Winlogon]
"Shell"="explorer.exe, C:\\Users\\Public\\shell32x.exe"

[\Microsoft\Windows NT\CurrentVersion\Windows]
"AppInit_DLLs"="C:\\Windows\\System32\\hook.dll"
"LoadAppInit_DLLs"=dword:00000001
"Load"=""

[\Wow6432Node\Microsoft\Windows NT\CurrentVersion\Windows]
"AppInit_DLLs"="C:\\Windows\\SysWOW64\\hook32.dll"
"LoadAppInit_DLLs"=dword:00000000

[\Microsoft\Windows NT\CurrentVersion\Image File Execution Options\sethc.exe]
"Debugger"="C:\\Windows\\System32\\cmd.exe"

[\Microsoft\Windows NT\CurrentVersion\Image File Execution Options\notepad.exe]
"GlobalFlag"=dword:00000002

[\Wow6432Node\Microsoft\Windows NT\CurrentVersion\Image File Execution Options\utilman.exe]
"Debugger"="C:\\Tools\\gone.exe"

[\Microsoft\Active Setup\Installed Components\{6C3B9F2A-1111-4C1D-9E2F-0A1B2C3D4E5F}]
@="Agent"
"StubPath"="\"C:\\Program Files\\Agent\\agent.exe\" /setup"

[\Wow6432Node\Microsoft\Active Setup\Installed Components\{6C3B9F2A-2222-4C1D-9E2F-0A1B2C3D4E5F}]
"StubPath"=%(stub32)s

[\Microsoft\Windows\CurrentVersion\Explorer\Shell Folders]
"Common Startup"="C:\\ProgramData\\Microsoft\\Windows\\Start Menu\\Programs\\StartUp"
""" % {
    "programdata": utf16_hex("%SystemDrive%\\ProgramData", 2),
    "profiles": utf16_hex("%SystemDrive%\\Users", 2),
    "once32": utf16_hex("%SystemRoot%\\SysWOW64\\once32.exe", 2),
    "stub32": utf16_hex("%SystemRoot%\\SysWOW64\\stub32.exe /s", 2),
}

# The installation's SYSTEM hive: Select names ControlSet001; ControlSet002 is an older one, not listed.
SYSTEM = r"""[\Select]
"Current"=dword:00000001
"Default"=dword:00000001
"LastKnownGood"=dword:00000002

[\ControlSet001\Services\Disk]
"Type"=dword:00000001
"Start"=dword:00000000
"ImagePath"=%(disk)s

[\ControlSet001\Services\GoneDrv]
"Type"=dword:00000001
"Start"=dword:00000001
"ImagePath"=%(gonedrv)s

[\ControlSet001\Services\Agent]
"Type"=dword:00000010
"Start"=dword:00000002
"ImagePath"="\"C:\\Program Files\\Agent\\agent.exe\" -service"

[\ControlSet001\Services\NetSvc]
"Type"=dword:00000020
"Start"=dword:00000002
"ImagePath"=%(svchost)s

[\ControlSet001\Services\NetSvc\Parameters]
"ServiceDll"=%(netsvc)s

[\ControlSet001\Services\Manual]
"Type"=dword:00000010
"Start"=dword:00000003
"ImagePath"="C:\\Program Files\\Manual\\manual.exe"

[\ControlSet001\Control\Session Manager]
"BootExecute"=%(boot)s

[\ControlSet002\Services\Old]
"Type"=dword:00000010
"Start"=dword:00000002
"ImagePath"="C:\\old.exe"
""" % {
    "disk": utf16_hex("System32\\drivers\\disk.sys", 2),
    "gonedrv": utf16_hex("\\SystemRoot\\System32\\drivers\\gonedrv.sys", 2),
    "svchost": utf16_hex("%SystemRoot%\\System32\\svchost.exe -k netsvcs", 2),
    "netsvc": utf16_hex("%SystemRoot%\\System32\\netsvc.dll", 2),
    "boot": utf16_hex("autocheck autochk *\0C:\\Windows\\System32\\native.exe", 7),
}

ALICE_AUTOSTART = r"""[\Software\Microsoft\Windows\CurrentVersion\RunOnceEx\0001]
"AliceStep"="%AppData%\\tool.exe /once"

[\Software\Microsoft\Windows\CurrentVersion\Policies\Explorer\Run]
"1"="C:\\Users\\Alice\\AppData\\Local\\gone.exe"

[\Software\Microsoft\Windows\CurrentVersion\Explorer\Shell Folders]
"AppData"="C:\\Users\\Alice\\AppData\\Roaming"
"Local AppData"="C:\\Users\\Alice\\AppData\\Local"
"""

# Files the auto-start entries above start, where they are in the tree.
AUTOSTART_FILES = [
    "Windows/explorer.exe", "Windows/System32/userinit.exe", "Windows/System32/cmd.exe",
    "Windows/System32/svchost.exe", "Windows/System32/autochk.exe", "Windows/System32/drivers/disk.sys",
    "Program Files/Agent/agent.exe", "Program Files (x86)/Old/old32.exe", "Users/Alice/AppData/Roaming/tool.exe",
    "Program Files/Sync Agent/agent.exe", "Program Files/Tray Helper/trayhelper.exe",
    "ProgramData/Microsoft/Windows/Start Menu/Programs/StartUp/notes.cmd",
    "Users/Alice/AppData/Roaming/Microsoft/Windows/Start Menu/Programs/Startup/alice.cmd",
]

# Links and task files of tests/data/autostart (made by its script), where the installation keeps them.
COMMON_STARTUP = "ProgramData/Microsoft/Windows/Start Menu/Programs/StartUp"
ALICE_STARTUP = "Users/Alice/AppData/Roaming/Microsoft/Windows/Start Menu/Programs/Startup"
AUTOSTART_COPIES = {
    "links/Sync Agent.lnk": COMMON_STARTUP, "links/Old Updater.lnk": COMMON_STARTUP,
    "links/Damaged.lnk": COMMON_STARTUP, "links/Tray Helper.lnk": ALICE_STARTUP,
    "tasks/Updaters/Tray Helper Logon": "Windows/System32/Tasks/Updaters",
    "tasks/Maintenance/Boot Cleanup": "Windows/System32/Tasks/Maintenance",
    "tasks/Maintenance/Nightly Backup": "Windows/System32/Tasks/Maintenance",
    "tasks/Broken/Half Written": "Windows/System32/Tasks/Broken",
}

# Every family the checker tests, with names in mixed letter case.
SYSTEM_FILES = {
    "User.dll": b"user library", "KERNEL.DLL": b"kernel library", "gdi.Dll": b"graphics library",
    "Display.drv": b"display driver", "KEYBOARD.DRV": b"keyboard driver",
    "vmm.386": b"virtual machine manager", "Win.386": b"windows 386",
    "Himem.SYS": b"memory manager", "country.sys": b"countries",
    "Comctl.ocx": b"common controls", "TABCTL.OCX": b"tab control",
    "readme.txt": b"not a system file",
}


def write(path, data):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(data)


def damage(source, hives):
    """Damaged copies of the SOFTWARE hive: cut short, dirty, and with a broken key list."""
    with open(source, "rb") as f:
        good = bytearray(f.read())
    write(os.path.join(hives, "truncated.hive"), bytes(good[:4096 + 2048]))
    dirty = bytearray(good)
    struct.pack_into("<I", dirty, 4, struct.unpack_from("<I", dirty, 4)[0] + 1)  # unreplayed log
    struct.pack_into("<I", dirty, 508, checksum(dirty))
    write(os.path.join(hives, "dirty.hive"), bytes(dirty))
    # The root key's subkey list points into the middle of a cell.
    broken = bytearray(good)
    root = 4096 + struct.unpack_from("<I", broken, 0x24)[0]
    assert broken[root + 4:root + 6] == b"nk"
    struct.pack_into("<I", broken, root + 4 + 0x1C, 0x1002)
    write(os.path.join(hives, "broken-list.hive"), bytes(broken))
    # One value's data points outside the hive; the key and its other values stay readable.
    value = bytearray(good)
    name = b"Updater"
    at = value.find(b"vk" + struct.pack("<H", len(name)))
    while value[at + 20:at + 20 + len(name)] != name:
        at = value.find(b"vk" + struct.pack("<H", len(name)), at + 1)
    struct.pack_into("<I", value, at + 8, 0x7FFFFFF0)
    write(os.path.join(hives, "broken-value.hive"), bytes(value))


def fixtures():
    hives = os.path.join(HERE, "hives")
    shutil.rmtree(hives, ignore_errors=True)
    os.makedirs(hives)
    with open(os.path.join(hives, "empty.hive"), "wb") as f:
        f.write(empty_hive())
    software = os.path.join(hives, "software.hive")
    make_hive(software, SOFTWARE)
    for user, reg in USERS.items():
        make_hive(os.path.join(hives, user.lower() + ".hive"), reg)
    damage(software, hives)
    make_hive(os.path.join(hives, "system.hive"), SYSTEM)

    install = os.path.join(HERE, "install")
    shutil.rmtree(install, ignore_errors=True)
    for name, data in SYSTEM_FILES.items():
        write(os.path.join(install, "Windows", "System", name), data)
    write(os.path.join(install, "Windows", "System32", "kernel32.dll"), b"not checked")
    config = os.path.join(install, "Windows", "System32", "config")
    os.makedirs(config)
    make_hive(os.path.join(config, "SOFTWARE"), SOFTWARE + "\n" + SOFTWARE_AUTOSTART)
    shutil.copy(os.path.join(hives, "system.hive"), os.path.join(config, "SYSTEM"))
    users = os.path.join(install, "Users")
    for user in USERS:
        os.makedirs(os.path.join(users, user))
        shutil.copy(os.path.join(hives, user.lower() + ".hive"), os.path.join(users, user, "NTUSER.DAT"))
    make_hive(os.path.join(users, "Alice", "NTUSER.DAT"), USERS["Alice"] + "\n" + ALICE_AUTOSTART)
    for name in AUTOSTART_FILES:
        write(os.path.join(install, *name.split("/")), b"MZ")
    for source, folder in AUTOSTART_COPIES.items():
        target = os.path.join(install, *folder.split("/"))
        os.makedirs(target, exist_ok=True)
        shutil.copy(os.path.join(HERE, "..", "autostart", *source.split("/")), target)
    os.makedirs(os.path.join(users, "Default"))
    shutil.copy(os.path.join(hives, "empty.hive"), os.path.join(users, "Default", "NTUSER.DAT"))
    write(os.path.join(users, "Public", "desktop.ini"), b"[.ShellClassInfo]\r\n")
    write(os.path.join(install, "ProgramData", "desktop.ini"), b"[.ShellClassInfo]\r\n")
    os.symlink("Default", os.path.join(users, "Default User"))
    os.symlink("../ProgramData", os.path.join(users, "All Users"))


def big(out, megabytes):
    """A SOFTWARE hive of about `megabytes` MB: the Run keys among many vendors' keys."""
    make_hive(out, SOFTWARE)
    known = set()
    per_key = 40
    keys = max(1, megabytes * 1024 * 1024 // (per_key * 200))
    batch = 2000
    for first in range(0, keys, batch):
        lines = []
        for k in range(first, min(keys, first + batch)):
            lines.append(r"[\Vendor%03d\Product%06d]" % (k % 500, k))
            for v in range(per_key):
                lines.append('"Setting%02d"="C:\\\\Program Files\\\\Vendor%03d\\\\app%06d-%02d.exe"' % (v, k % 500, k, v))
            lines.append("")
        merge(out, "\n".join(lines) + "\n", known)


def big_system(out, megabytes):
    """A SYSTEM hive of about `megabytes` MB: a control set of many services and drivers, a third
    of them started automatically, some hosted in svchost with a ServiceDll, each with a few
    settings of its own."""
    make_hive(out, "[\\Select]\n\"Current\"=dword:00000001\n\n"
                   "[\\ControlSet001\\Control\\Session Manager]\n"
                   "\"BootExecute\"=" + utf16_hex("autocheck autochk *\0", 7) + "\n")
    known = set()
    # Many values per service, fewer services: hivex moves the Services key's growing subkey list at
    # each key added, so thousands of small services would fill the hive with the old lists.
    per_service = 200
    services = max(1, megabytes * 1024 * 1024 // (per_service * 120))
    batch = 200
    for first in range(0, services, batch):
        lines = []
        for k in range(first, min(services, first + batch)):
            key = r"[\ControlSet001\Services\Svc%06d]" % k
            hosted = k % 4 == 0
            image = r"%%SystemRoot%%\\System32\\svchost.exe -k group%02d" % (k % 20) if hosted else \
                r"\"C:\\Program Files\\Vendor%03d\\svc%06d.exe\" /service" % (k % 500, k)
            lines += [key, '"ImagePath"="%s"' % image, '"Start"=dword:%08x' % (2 if k % 3 == 0 else 3),
                      '"Type"=dword:%08x' % (0x20 if hosted else 0x10), '"DisplayName"="Service %06d"' % k]
            for v in range(per_service):
                lines.append('"Option%02d"="value %06d-%02d"' % (v, k, v))
            lines.append("")
            if hosted:
                lines += [key[:-1] + r"\Parameters]",
                          r'"ServiceDll"="C:\\Windows\\System32\\svc%06d.dll"' % k, ""]
        merge(out, "\n".join(lines) + "\n", known)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--big", metavar="OUT")
    parser.add_argument("--big-system", metavar="OUT")
    parser.add_argument("--mb", type=int, default=40)
    args = parser.parse_args()
    if shutil.which("hivexregedit") is None:
        sys.exit("hivexregedit is missing (Debian: libwin-hivex-perl)")
    if args.big:
        big(args.big, args.mb)
    elif args.big_system:
        big_system(args.big_system, args.mb)
    else:
        fixtures()


if __name__ == "__main__":
    main()
