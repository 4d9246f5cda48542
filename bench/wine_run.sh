#!/usr/bin/env bash
# Whole runs of the Windows program under Wine on a private Xvfb: the first run in a new prefix,
# then later ones. Usage: bench/wine_run.sh [RUNS] [PROGRAM]; PROGRAM is
# build-windows/intrf5tr.exe (scripts/build-windows.sh) unless given, another build's to compare;
# needs build/bench/spawn_rusage (the Linux build). Peak RSS is the program's own process;
# wineserver and Wine's services, shared by every Wine program, are not in it.
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
runs=${1:-20}
program=$(realpath "${2:-$root/build-windows/intrf5tr.exe}")
spawn=$root/build/bench/spawn_rusage
[[ -f $program ]] || { echo "no $program: run scripts/build-windows.sh" >&2; exit 1; }
if [[ ! -x $spawn ]]; then
    [[ -f $root/build/CMakeCache.txt ]] || cmake -S "$root" -B "$root/build" -DINTRF5TR_BENCH=ON
    cmake --build "$root/build" -j --target spawn_rusage
fi

# shellcheck source=scripts/lib.sh
source "$root/scripts/lib.sh"
lib_work
lib_wine_prefix
lib_xvfb -noreset

start=$(date +%s%N)
lib_wine_boot
echo "new prefix (wineserver and wineboot): $((($(date +%s%N) - start) / 1000000)) ms"

python3 - "$spawn" "$runs" "$work" /usr/bin/wine "$program" <<'PY'
import os, re, statistics, subprocess, sys

spawn, runs, work, command = sys.argv[1], int(sys.argv[2]), sys.argv[3], sys.argv[4:]

def run():
    """One whole run: wall ms and peak RSS MiB. Output goes to files, not pipes: Wine services
    that a run starts keep its streams open long after it ends."""
    out, err = (open(os.path.join(work, n), "w+b") for n in ("out", "err"))
    code = subprocess.run([spawn, *command], stdin=subprocess.DEVNULL, stdout=out,
                          stderr=err).returncode
    out.seek(0)
    err.seek(0)
    printed, said = (f.read().decode(errors="replace") for f in (out, err))
    got = re.search(r"^spawn_rusage: wall_ms=(\S+) maxrss_kib=(\d+) exit=(\d+)$", said, re.M)
    if code != 0 or not got or got[3] != "0" or printed != "status = 0\r\n":
        sys.exit(f"run failed: printed {printed!r}, said {said!r}")
    return float(got[1]), int(got[2]) / 1024

def report(what, samples):
    walls = [w for w, _ in samples]
    print(f"{what}: median {statistics.median(walls):.0f} ms, min {min(walls):.0f}, "
          f"max {max(walls):.0f}; peak RSS {max(r for _, r in samples):.1f} MiB")

wall, rss = run()
print(f"first run after wineboot: {wall:.0f} ms, peak RSS {rss:.1f} MiB")
report(f"later runs ({runs})", [run() for _ in range(runs)])
cold = []
for _ in range(5):
    subprocess.run(["wineserver", "-k"], stderr=subprocess.DEVNULL)
    subprocess.run(["wineserver", "-w"], stderr=subprocess.DEVNULL)
    cold.append(run())
report("runs with no wineserver (it and Wine's services start with the run, 5)", cold)
PY
