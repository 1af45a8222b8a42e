#!/usr/bin/env python3
"""Makes the shell link and scheduled task fixtures beside this script, byte for byte the same on
every run (fixed times, no randomness):

    links/<name>.lnk           shell links as a Startup folder holds them
    tasks/<Folder>/<TaskName>  task files as Windows\\System32\\Tasks holds them (UTF-16 LE with a BOM)

    make-fixtures.py           # rewrites links/ and tasks/ (committed)
"""

import os
import shutil
import struct

HERE = os.path.dirname(os.path.abspath(__file__))

LINK_CLSID = bytes.fromhex("0114020000000000c000000000000046")
MY_COMPUTER = bytes.fromhex("e04fd020ea3a6910a2d808002b30309d")
FILETIME = 133485408000000000  # 2024-01-01, for every time stamp
DOS_TIME = 0x58210000          # 2024-01-01 00:00 as a FAT date and time

HAS_ID_LIST = 0x1
HAS_LINK_INFO = 0x2
HAS_NAME = 0x4
HAS_RELATIVE_PATH = 0x8
HAS_WORKING_DIR = 0x10
HAS_ARGUMENTS = 0x20
HAS_ICON_LOCATION = 0x40
IS_UNICODE = 0x80
HAS_EXP_STRING = 0x200


def header(flags):
    return (struct.pack("<I", 0x4C) + LINK_CLSID + struct.pack("<II", flags, 0x20)
            + struct.pack("<QQQ", FILETIME, FILETIME, FILETIME)
            + struct.pack("<IiIHHII", 0, 0, 1, 0, 0, 0, 0))


def utf16z(text):
    return text.encode("utf-16-le") + b"\0\0"


def file_entry(name, folder):
    """A file entry item: the 8.3 name, then an extension block (version 9) with the long name."""
    short = name.upper()[:8].encode("ascii") + b"\0"
    if len(short) % 2:
        short += b"\0"
    long_name = utf16z(name)
    ext_body = (struct.pack("<HI", 9, 0xBEEF0004) + struct.pack("<II", DOS_TIME, DOS_TIME)
                + struct.pack("<H", 0x2E) + struct.pack("<H", 0) + struct.pack("<QQ", 0, 0)
                + struct.pack("<H", 0) + struct.pack("<I", 0) + struct.pack("<I", 0) + long_name
                + struct.pack("<H", 0x14))
    ext = struct.pack("<H", 2 + len(ext_body)) + ext_body
    body = (bytes([0x31 if folder else 0x32, 0]) + struct.pack("<IIH", 0, DOS_TIME, 0x10 if folder else 0x20)
            + short + ext)
    return struct.pack("<H", 2 + len(body)) + body


def id_list(path):
    """Computer, drive, then one item per folder and the file."""
    drive, rest = path[:3], path[3:]
    items = struct.pack("<H", 20) + b"\x1f\x50" + MY_COMPUTER
    drive_body = b"\x2f" + drive.encode("ascii") + b"\0" * (20 - len(drive))
    items += struct.pack("<H", 2 + len(drive_body)) + drive_body
    parts = rest.split("\\")
    for k, part in enumerate(parts):
        items += file_entry(part, folder=k < len(parts) - 1)
    items += b"\0\0"
    return struct.pack("<H", len(items)) + items


def link_info(path, unicode):
    """A LinkInfo for a local path on a fixed disk: the whole path as the base, an empty suffix."""
    volume_label = b"SYSTEM\0"
    volume = struct.pack("<IIII", 16 + len(volume_label), 3, 0x1234ABCD, 16) + volume_label
    header_size = 0x24 if unicode else 0x1C
    volume_at = header_size
    base_at = volume_at + len(volume)
    base = path.encode("cp1252", errors="replace") + b"\0"
    suffix_at = base_at + len(base)
    tail = volume + base + b"\0"
    offsets = [volume_at, base_at, 0, suffix_at]
    if unicode:
        base_unicode_at = header_size + len(tail)
        tail += utf16z(path)
        suffix_unicode_at = header_size + len(tail)
        tail += utf16z("")
        offsets += [base_unicode_at, suffix_unicode_at]
    body = struct.pack("<II", header_size, 1) + struct.pack("<%dI" % len(offsets), *offsets) + tail
    return struct.pack("<I", 4 + len(body)) + body


def string_data(strings, unicode):
    out = b""
    for s in strings:
        if unicode:
            out += struct.pack("<H", len(s)) + s.encode("utf-16-le")
        else:
            out += struct.pack("<H", len(s)) + s.encode("cp1252")
    return out


def environment_block(target):
    ansi = target.encode("cp1252") + b"\0"
    wide = utf16z(target)
    return (struct.pack("<II", 0x314, 0xA0000001) + ansi + b"\0" * (260 - len(ansi))
            + wide + b"\0" * (520 - len(wide)))


def shell_link(target=None, unicode=False, name=None, relative=None, workdir=None, arguments=None,
               icon=None, environment=None, link_info_target=True):
    flags = HAS_ID_LIST if target else 0
    if target and link_info_target:
        flags |= HAS_LINK_INFO
    strings = []
    for flag, value in ((HAS_NAME, name), (HAS_RELATIVE_PATH, relative), (HAS_WORKING_DIR, workdir),
                        (HAS_ARGUMENTS, arguments), (HAS_ICON_LOCATION, icon)):
        if value is not None:
            flags |= flag
            strings.append(value)
    if unicode:
        flags |= IS_UNICODE
    if environment:
        flags |= HAS_EXP_STRING
    data = header(flags)
    if target:
        data += id_list(target)
        if link_info_target:
            data += link_info(target, unicode)
    data += string_data(strings, unicode)
    if environment:
        data += environment_block(environment)
    return data + b"\0\0\0\0"


def links():
    notepad = shell_link("C:\\Windows\\System32\\notepad.exe", name="Notes at log-on",
                         relative="..\\..\\..\\..\\..\\..\\Windows\\System32\\notepad.exe",
                         workdir="C:\\Windows\\System32", arguments="/p C:\\Users\\Public\\todo.txt",
                         icon="C:\\Windows\\System32\\notepad.exe")
    tray = shell_link("C:\\Program Files\\Tray Helper\\trayhelper.exe", unicode=True,
                      name="Tray helper \u2013 caf\u00e9",
                      workdir="C:\\Program Files\\Tray Helper",
                      arguments="--minimized --greeting \"\u03a9 caf\u00e9\"")
    agent = shell_link(environment="%ProgramFiles%\\Sync Agent\\agent.exe", unicode=True,
                       arguments="/background")
    gone = shell_link("C:\\Program Files\\Old Updater\\updater.exe", workdir="C:\\Program Files\\Old Updater",
                      arguments="-silent")
    # Only the ID list names the target: the path is built from its items.
    calc = shell_link("C:\\Windows\\System32\\calc.exe", link_info_target=False)
    # Cut short inside its LinkInfo, as a copy that stopped part way would be.
    damaged = gone[:0x4C + 2 + struct.unpack_from("<H", gone, 0x4C)[0] + 20]
    return {
        "Notes.lnk": notepad,
        "Tray Helper.lnk": tray,
        "Sync Agent.lnk": agent,
        "Old Updater.lnk": gone,
        "Calculator.lnk": calc,
        "Damaged.lnk": damaged,
    }


TASK_HEAD = """<?xml version="1.0" encoding="UTF-16"?>
<Task version="1.2" xmlns="http://schemas.microsoft.com/windows/2004/02/mit/task">
  <RegistrationInfo>
    <Date>2024-01-01T00:00:00</Date>
    <Author>SYSTEM</Author>
    <URI>{uri}</URI>
  </RegistrationInfo>
"""

TASK_SETTINGS = """  <Settings>
    <MultipleInstancesPolicy>IgnoreNew</MultipleInstancesPolicy>
    <Enabled>{enabled}</Enabled>
  </Settings>
"""


def exec_action(command, arguments=None):
    out = "    <Exec>\n      <Command>{}</Command>\n".format(command)
    if arguments is not None:
        out += "      <Arguments>{}</Arguments>\n".format(arguments)
    return out + "    </Exec>\n"


def task(uri, triggers, actions, enabled="true"):
    return (TASK_HEAD.format(uri=uri) + "  <Triggers>\n" + triggers + "  </Triggers>\n"
            + TASK_SETTINGS.format(enabled=enabled)
            + "  <Actions Context=\"Author\">\n" + actions + "  </Actions>\n</Task>\n")


def tasks():
    logon = task("\\Updaters\\Tray Helper Logon",
                 "    <LogonTrigger>\n      <Enabled>true</Enabled>\n    </LogonTrigger>\n",
                 exec_action("\"C:\\Program Files\\Tray Helper\\trayhelper.exe\"", "--check &amp; --quiet"))
    boot = task("\\Maintenance\\Boot Cleanup",
                "    <BootTrigger>\n      <Delay>PT30S</Delay>\n    </BootTrigger>\n",
                exec_action("%SystemRoot%\\System32\\cleanmgr.exe", "/sagerun:1"), enabled="false")
    daily = task("\\Maintenance\\Nightly Backup",
                 "    <CalendarTrigger>\n      <StartBoundary>2024-01-01T02:00:00</StartBoundary>\n"
                 "      <ScheduleByDay>\n        <DaysInterval>1</DaysInterval>\n      </ScheduleByDay>\n"
                 "    </CalendarTrigger>\n"
                 "    <TimeTrigger>\n      <StartBoundary>2024-06-01T12:00:00</StartBoundary>\n"
                 "      <Enabled>false</Enabled>\n    </TimeTrigger>\n",
                 exec_action("C:\\Windows\\System32\\robocopy.exe", "C:\\Users D:\\Backup /MIR")
                 + exec_action("C:\\Program Files\\Old Updater\\updater.exe"))
    damaged = task("\\Broken\\Half Written", "    <LogonTrigger />\n",
                   exec_action("C:\\Windows\\System32\\notepad.exe"))
    damaged = damaged[:damaged.index("<Actions")] + "  <Actions Context=\"Au"
    bom = b"\xff\xfe"
    return {
        os.path.join("Updaters", "Tray Helper Logon"): bom + logon.encode("utf-16-le"),
        os.path.join("Maintenance", "Boot Cleanup"): bom + boot.encode("utf-16-le"),
        os.path.join("Maintenance", "Nightly Backup"): bom + daily.encode("utf-16-le"),
        os.path.join("Broken", "Half Written"): bom + damaged.encode("utf-16-le"),
    }


def write_all(folder, files):
    path = os.path.join(HERE, folder)
    shutil.rmtree(path, ignore_errors=True)
    for name, data in files.items():
        target = os.path.join(path, name)
        os.makedirs(os.path.dirname(target), exist_ok=True)
        with open(target, "wb") as f:
            f.write(data)


def main():
    write_all("links", links())
    write_all("tasks", tasks())


if __name__ == "__main__":
    main()
