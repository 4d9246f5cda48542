#!/usr/bin/env bash
# Time from Ctrl+4 in the window to the job handed to CUPS (the program's stderr line) and to the
# finished PDF, on a private Xvfb and a private cupsd with a PDF queue. Root only (cupsd).
# Usage: bench/print_latency.sh [BUILD_DIR [PRINTS]]. Needs xdotool and python3.
set -euo pipefail

build=${1:-build}
prints=${2:-10}
[[ $build = /* ]] || build=$PWD/$build
program=$build/intrf5tr
[[ -x $program ]] || { echo "no $program: build it first" >&2; exit 1; }
command -v xdotool >/dev/null || { echo "needs xdotool" >&2; exit 1; }

bench=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
# shellcheck source=scripts/lib.sh
source "$bench/../scripts/lib.sh"
# shellcheck source=bench/private_cups.sh
source "$bench/private_cups.sh"
lib_work
chmod 755 "$work"  # the print filters run as lp

lib_at_exit private_cups_stop
private_cups_start "$work/cups" "intrf5tr_bench_$$"
lib_xvfb
unset WAYLAND_DISPLAY

PYTHONPATH=$bench python3 -B - "$program" "$prints" "$cups_log" <<'PY'
import subprocess, sys, time
from print_bench import finished, ms, start

program, prints, log = sys.argv[1], int(sys.argv[2]), sys.argv[3]
child, window = start([program], 500, 0.5)

# What xdotool itself takes to send a key (Ctrl+A does nothing in the window): it is in the
# figures below, which start before xdotool does.
send = []
for _ in range(5):
    start = time.monotonic()
    subprocess.run(["xdotool", "key", "--window", window, "ctrl+a"], check=True)
    send.append(time.monotonic() - start)

handed, done = [], []
for i in range(prints):
    start = time.monotonic()
    subprocess.run(["xdotool", "key", "--window", window, "ctrl+4"], check=True)
    said = b""
    while b"\n" not in said:
        said += child.stderr.read() or b""
        time.sleep(0.001)
    handed.append(time.monotonic() - start)
    if b"printed on" not in said:
        sys.exit(f"the program said {said!r}")
    while finished(log) < i + 1:
        time.sleep(0.002)
    done.append(time.monotonic() - start)
child.communicate(b"\n")
print(f"xdotool sending a key: {ms(send)}")
print(f"Ctrl+4 to job handed to CUPS ({prints} prints): {ms(handed)}")
print(f"Ctrl+4 to finished PDF: {ms(done)}")
PY
