"""Writes a ZIP again with every entry dated as the release and without the
times and owners of the build machine, so that one commit gives the same
ZIP wherever and whenever it is built.

Usage: same_zip.py ZIP SECONDS   (SECONDS: the release time, as Unix time)
"""
import sys
import time
import zipfile

path, seconds = sys.argv[1], int(sys.argv[2])
# A ZIP's dates begin in 1980.
stamp = time.gmtime(max(seconds, 315532800))[:6]
with zipfile.ZipFile(path) as old:
    entries = [(info, old.read(info)) for info in old.infolist()]
with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED) as new:
    for info, data in sorted(entries, key=lambda entry: entry[0].filename):
        entry = zipfile.ZipInfo(info.filename, stamp)
        entry.compress_type = zipfile.ZIP_DEFLATED
        entry.create_system = 3  # Unix, so that the mode below is read
        mode = 0o755 if info.filename.endswith(".exe") or info.is_dir() else 0o644
        entry.external_attr = ((0o040000 if info.is_dir() else 0o100000) | mode) << 16
        new.writestr(entry, data)
