#!/usr/bin/env python3
"""Makes the Windows download: a zip of the program, README.txt and LICENSE.txt, the same bytes
from the same sources. Every entry is dated SOURCE_DATE_EPOCH (the commit's time; 1980-01-01,
the oldest a zip can say, without it), stored in a fixed order with fixed attributes; the text
files get Windows' line ends and README.txt the version.

Usage: windows_zip.py ZIP VERSION EXE README_TXT LICENSE
"""
import os
import sys
import time
import zipfile


def entry(name, when):
    info = zipfile.ZipInfo(name, date_time=when)
    info.compress_type = zipfile.ZIP_DEFLATED
    # Made on "MS-DOS", a plain archived file: no Unix owner or mode in the archive.
    info.create_system = 0
    info.external_attr = 0x20
    return info


def windows_text(path, version=None):
    with open(path, encoding="utf-8") as f:
        text = f.read()
    if version is not None:
        text = text.replace("@VERSION@", version)
    return text.replace("\r\n", "\n").replace("\n", "\r\n").encode("utf-8")


def main():
    if len(sys.argv) != 6:
        sys.exit(__doc__)
    out, version, exe, readme, licence = sys.argv[1:]
    epoch = max(int(os.environ.get("SOURCE_DATE_EPOCH", "315532800")), 315532800)
    when = time.gmtime(epoch)[:6]
    with open(exe, "rb") as f:
        program = f.read()
    files = [("intrf5tr.exe", program), ("README.txt", windows_text(readme, version)),
             ("LICENSE.txt", windows_text(licence))]
    temp = out + ".tmp"
    with zipfile.ZipFile(temp, "w", compresslevel=9) as z:
        for name, data in files:
            z.writestr(entry(name, when), data)
    os.replace(temp, out)


if __name__ == "__main__":
    main()
