#!/usr/bin/env bash
# Cross-builds the Windows program with MinGW-w64, installing what is missing. Leaves
# build-windows/intrf5tr.exe, one file that needs no DLL beyond Windows' own, and the download
# build-windows/intrf5tr-VERSION-windows-x86_64.zip (the program, README.txt, LICENSE.txt): the
# same commit builds to the same bytes of both.
# Usage: scripts/build-windows.sh [CMAKE_OPTION...]
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh windows
# The archive's dates: the commit's time, unless the caller gives one.
if [[ -z ${SOURCE_DATE_EPOCH:-} ]]; then
    SOURCE_DATE_EPOCH=$(git log -1 --format=%ct 2>/dev/null || echo 315532800)
fi
export SOURCE_DATE_EPOCH
cmake -S . -B build-windows -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake "$@" >/dev/null
# Made anew each time: its dates are this commit's, whatever made the one there.
rm -f build-windows/intrf5tr-*-windows-x86_64.zip
cmake --build build-windows -j 6

# Every DLL the program imports must come with Windows itself.
own="^(kernel32|user32|gdi32|comdlg32|msvcrt|advapi32|shell32|ole32)\.dll$"
bad=$(x86_64-w64-mingw32-objdump -p build-windows/intrf5tr.exe |
    sed -n 's/^\s*DLL Name: //p' | tr 'A-Z' 'a-z' | grep -Ev "$own" || true)
if [[ -n $bad ]]; then
    echo "build-windows/intrf5tr.exe needs DLLs that Windows does not have: $bad" >&2
    exit 1
fi
echo "build-windows/intrf5tr.exe: $(stat -c %s build-windows/intrf5tr.exe) bytes," \
    "imports only Windows' own DLLs"
for zip in build-windows/intrf5tr-*-windows-x86_64.zip; do
    echo "$zip: $(stat -c %s "$zip") bytes"
done
