#!/usr/bin/env bash
# Time from Ctrl+4 in the window to the job handed to CUPS (the program's stderr line) and to the
# finished PDF, on a private Xvfb and a private cupsd with a cups-pdf queue. Root only (cups-pdf).
# Usage: bench/print_latency.sh [BUILD_DIR [PRINTS]]. Needs xdotool and python3.
set -euo pipefail

build=${1:-build}
prints=${2:-10}
[[ $build = /* ]] || build=$PWD/$build
program=$build/intrf5tr
[[ -x $program ]] || { echo "no $program: build it first" >&2; exit 1; }
command -v xdotool >/dev/null || { echo "needs xdotool" >&2; exit 1; }

work=$(mktemp -d)
chmod 755 "$work"  # the print filters run as lp
# shellcheck source=bench/private_cups.sh
source "$(dirname "${BASH_SOURCE[0]}")/private_cups.sh"
xvfb_pid=
cleanup() {
    if [[ -n $xvfb_pid ]]; then kill "$xvfb_pid" 2>/dev/null || true; wait "$xvfb_pid" 2>/dev/null || true; fi
    private_cups_stop
    rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

private_cups_start "$work/cups" "intrf5tr_bench_$$"
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$work/display" 2>/dev/null &
xvfb_pid=$!
for _ in $(seq 200); do [[ -s $work/display ]] && break; sleep 0.02; done
export DISPLAY=:$(head -n1 "$work/display")
unset WAYLAND_DISPLAY

python3 - "$program" "$prints" "$cups_log" <<'PY'
import os, statistics, subprocess, sys, time

program, prints, log = sys.argv[1], int(sys.argv[2]), sys.argv[3]
child = subprocess.Popen([program], stdin=subprocess.PIPE, stdout=subprocess.DEVNULL,
                         stderr=subprocess.PIPE)
os.set_blocking(child.stderr.fileno(), False)
window = ""
for _ in range(500):
    found = subprocess.run(["xdotool", "search", "--name", "Windows BGI"], capture_output=True,
                           text=True).stdout.split()
    if found:
        window = found[0]
        break
    time.sleep(0.01)
if not window:
    sys.exit("no window")
time.sleep(0.5)  # the picture is complete well within this

def finished():
    try:
        return open(log).read().count("PDF creation successfully finished")
    except FileNotFoundError:
        return 0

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
    while finished() < i + 1:
        time.sleep(0.002)
    done.append(time.monotonic() - start)
child.communicate(b"\n")
ms = lambda xs: f"median {1000 * statistics.median(xs):.0f} ms, min {1000 * min(xs):.0f}, max {1000 * max(xs):.0f}"
print(f"xdotool sending a key: {ms(send)}")
print(f"Ctrl+4 to job handed to CUPS ({prints} prints): {ms(handed)}")
print(f"Ctrl+4 to finished PDF: {ms(done)}")
PY
