#!/usr/bin/env bash
# Packs the Windows build given as $1 with cpack -G ZIP and checks the ZIP:
# teldir-1.01-win64.zip holds teldir.exe, the licence and the manual as
# plain text, the texts with CR LF line ends and no overstrikes or escapes;
# packed again a while later, it is the same ZIP byte for byte, and the
# executable's header holds no link time.
set -euo pipefail
build=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
(cd "$build" && cpack -G ZIP -B "$work" >/dev/null) || { echo "FAIL: cpack -G ZIP failed" >&2; exit 1; }
sleep 2
(cd "$build" && cpack -G ZIP -B "$work/again" >/dev/null) || { echo "FAIL: cpack -G ZIP failed" >&2; exit 1; }
cmp "$work/teldir-1.01-win64.zip" "$work/again/teldir-1.01-win64.zip" >/dev/null ||
  { echo "FAIL: the ZIP packed again differs: it holds the time of packing" >&2; exit 1; }
python3 - "$work/teldir-1.01-win64.zip" <<'PYTHON'
import sys, zipfile
def fail(why):
    sys.exit(f"FAIL: {why}")
try:
    archive = zipfile.ZipFile(sys.argv[1])
except FileNotFoundError:
    fail("no teldir-1.01-win64.zip")
top = "teldir-1.01-win64/"
files = sorted(name for name in archive.namelist() if not name.endswith("/"))
expected = [top + "LICENSE.txt", top + "teldir.exe", top + "teldir.txt"]
if files != expected:
    fail(f"the ZIP holds {files}, not {expected}")
program = archive.read(top + "teldir.exe")
if not program.startswith(b"MZ") or b"PE\0\0" not in program[:1024]:
    fail("teldir.exe is not a Windows program")
header = int.from_bytes(program[0x3C:0x40], "little")
if program[header + 8:header + 12] != b"\0\0\0\0":
    fail("teldir.exe's header holds its link time")
for name, must in (("LICENSE.txt", b"MIT License"), ("teldir.txt", b"TELDIR(1)")):
    text = archive.read(top + name)
    if must not in text:
        fail(f"{name} lacks {must!r}")
    if text.count(b"\n") != text.count(b"\r\n") or b"\r\r" in text:
        fail(f"{name}: not every line ends in CR LF")
    if any(byte in text for byte in (b"\b", b"\x1b")):
        fail(f"{name} holds overstrikes or escape sequences")
    if any(byte > 0x7e or (byte < 0x20 and byte not in b"\r\n") for byte in text):
        fail(f"{name} is not plain ASCII text")
manual = archive.read(top + "teldir.txt")
for section in (b"\r\nNAME\r\n", b"\r\nBUGS\r\n", b"USERS.BBS", b"Task Scheduler", b"CODE PAGES"):
    if section not in manual:
        fail(f"the manual lacks {section!r}")
for linux in (b"crontab", b"chown", b"iconv", b"LC_ALL"):
    if linux in manual:
        fail(f"the manual is the Linux one: it speaks of {linux!r}")
for name in files:
    print(name, archive.getinfo(name).file_size)
PYTHON
