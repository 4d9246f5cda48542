#!/usr/bin/env bash
# Under Wine: time from Ctrl+4 in the window, and from "Print 4.5 inches wide..." in its system
# menu (the Print dialog's OK pressed as soon as it shows), to the job handed over (the program's
# stderr line) and to the finished PDF, on a private Xvfb, a private cupsd with a PDF queue
# and a new Wine prefix. Root only (cupsd). Usage: bench/wine_print_latency.sh [PRINTS];
# needs build-windows/intrf5tr.exe and its tests/menu_driver.exe (scripts/build-windows.sh),
# xdotool and python3. With UNMANAGED=1 the prefix has Wine's X11 driver key Managed=N: with no
# window manager, Wine otherwise takes about 2 s to take a dialog down.
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
prints=${1:-10}
program=$root/build-windows/intrf5tr.exe
driver=$root/build-windows/tests/menu_driver.exe
[[ -f $program && -f $driver ]] || { echo "no $program or $driver: run scripts/build-windows.sh" >&2; exit 1; }
command -v xdotool >/dev/null || { echo "needs xdotool" >&2; exit 1; }

# shellcheck source=scripts/lib.sh
source "$root/scripts/lib.sh"
# shellcheck source=bench/private_cups.sh
source "$root/bench/private_cups.sh"
lib_work
chmod 755 "$work"  # the print filters run as lp
lib_wine_prefix

lib_at_exit private_cups_stop
private_cups_start "$work/cups" "intrf5tr_bench_$$"
lib_xvfb
lib_wine_boot
if [[ ${UNMANAGED:-} == 1 ]]; then
    wine reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d N /f </dev/null >/dev/null 2>&1
fi

cd "$work"
PYTHONPATH=$root/bench python3 -B - "$program" "$driver" "$prints" "$cups_log" <<'PY'
import subprocess, sys, time
from print_bench import finished, ms, start

program, driver, prints, log = sys.argv[1], sys.argv[2], int(sys.argv[3]), sys.argv[4]
child, window = start(["wine", program], 1000, 1)

said = b""
def wait_line():
    global said
    while b"\n" not in said:
        said += child.stderr.read() or b""
        time.sleep(0.001)
    line, said = said.split(b"\n", 1)
    if b"printed on" not in line:
        sys.exit(f"the program said {line!r}")

def wait_pdf(n):
    while finished(log) < n:
        time.sleep(0.002)

# A Wine process that starts and ends at once (the driver's usage error): in the menu figures.
bare = []
for _ in range(5):
    start = time.monotonic()
    subprocess.run(["wine", driver], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    bare.append(time.monotonic() - start)

count = 0
key_handed, key_done = [], []
for _ in range(prints):
    start = time.monotonic()
    subprocess.run(["xdotool", "key", "--window", window, "ctrl+4"], check=True)
    wait_line()
    key_handed.append(time.monotonic() - start)
    count += 1
    wait_pdf(count)
    key_done.append(time.monotonic() - start)

shown, ok_handed, ok_done = [], [], []
for _ in range(prints):
    start = time.monotonic()
    d = subprocess.Popen(["wine", driver, "print", "450"], stdout=subprocess.PIPE,
                         stderr=subprocess.DEVNULL)
    d.stdout.readline()  # "printer NAME": the dialog is up
    up = time.monotonic()
    shown.append(up - start)
    wait_line()
    ok_handed.append(time.monotonic() - up)
    count += 1
    wait_pdf(count)
    ok_done.append(time.monotonic() - up)
    d.wait()
child.communicate(b"\n")
print(f"a bare Wine process (start and end): {ms(bare)}")
print(f"Ctrl+4 to job handed over ({prints} prints): {ms(key_handed)}")
print(f"Ctrl+4 to finished PDF: {ms(key_done)}")
print(f"menu driver started to Print dialog shown (a Wine process start included): {ms(shown)}")
print(f"OK in the Print dialog to job handed over: {ms(ok_handed)}")
print(f"OK in the Print dialog to finished PDF: {ms(ok_done)}")
PY
