#!/usr/bin/env bash
# Whole-run timings of intrf5tr against the plain-X11 floor, plus bench_raster, on a private Xvfb;
# then whole runs on native Wayland, through a private weston drawing into that Xvfb.
# Usage: bench/whole_run.sh [BUILD_DIR [RUNS [SCALE]]]; BUILD_DIR (default build) is configured and
# built with cmake only when a binary is missing. SCALE (default 1) is the desktop's: above 1 the
# Xvfb's resource database says Xft.dpi 96*SCALE, as GNOME and KDE do, and weston runs with
# --scale=SCALE. Needs Xvfb, weston and python3, and xrdb for a SCALE above 1; peak RSS comes
# from wait4 in bench/spawn_rusage, so the package time is not needed.
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${1:-build}
runs=${2:-30}
scale=${3:-1}
[[ $scale =~ ^[1-9]$ ]] || { echo "whole_run.sh: SCALE must be a whole number from 1 to 9" >&2; exit 2; }
[[ $build = /* ]] || build=$PWD/$build
program=$build/intrf5tr
floor=$build/bench/x11_floor
raster=$build/bench/bench_raster
spawn=$build/bench/spawn_rusage

if [[ ! -x $program || ! -x $floor || ! -x $raster || ! -x $spawn ]]; then
    [[ -f $build/CMakeCache.txt ]] || cmake -S "$root" -B "$build" -DINTRF5TR_BENCH=ON
    cmake --build "$build" -j --target intrf5tr x11_floor bench_raster spawn_rusage
fi

# shellcheck source=scripts/lib.sh
source "$root/scripts/lib.sh"
lib_work
# -noreset: by default the server resets each time its last client leaves, and back-to-back runs
# would then time that reset (about 35 ms here) rather than the programs; a desktop's server
# never resets this way.
# Room for the window at scale 2 and for weston's output, 1024x768 of its own units.
lib_screen=$((1024 * scale))x$((768 * scale))x24
lib_xvfb -noreset
if ((scale > 1)); then
    echo "Xft.dpi: $((96 * scale))" | xrdb -nocpp -merge
fi
# A Wayland compositor of the caller's must not take the program off the private server.
unset WAYLAND_DISPLAY

echo "machine: $(nproc) cpus, $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2- | sed 's/^ //')"
echo "display: $DISPLAY (private Xvfb, $lib_screen, -noreset), desktop scale $scale"
echo

echo "== raster: interf() into putpixel vs into a plain array (medians of 20, interleaved)"
"$raster" --benchmark_repetitions=20 --benchmark_enable_random_interleaving=true \
    --benchmark_filter='BM_raster' --benchmark_out="$work/raster.json" \
    --benchmark_out_format=json >/dev/null 2>"$work/raster.err" || {
    cat "$work/raster.err" >&2
    exit 1
}
python3 - "$work/raster.json" <<'PY'
import json, sys
runs = json.load(open(sys.argv[1]))["benchmarks"]
med = {b["run_name"]: b["real_time"] for b in runs if b.get("aggregate_name") == "median"}
kit, plain = med["BM_raster_putpixel"], med["BM_raster_array"]
print(f"putpixel {kit:.3f} ms, plain array {plain:.3f} ms: putpixel adds "
      f"{100 * (kit / plain - 1):+.2f}% (aim: at most +5%)")
PY
echo

# Whole runs of each program given: median and spread of the wall time, the highest peak RSS.
whole_runs=$(cat <<'PY'
import os, re, statistics, subprocess, sys

spawn, runs, programs = sys.argv[1], int(sys.argv[2]), sys.argv[3:]

def run(path):
    """One whole run through spawn_rusage: wall time in ms and peak RSS in KiB."""
    done = subprocess.run([spawn, path], stdin=subprocess.DEVNULL, capture_output=True,
                          text=True, errors="replace")
    got = re.search(r"^spawn_rusage: wall_ms=(\S+) maxrss_kib=(\d+) exit=(\d+)$", done.stderr,
                    re.M)
    if done.returncode != 0 or not got or got[3] != "0" or "status = 0" not in done.stdout:
        sys.exit(f"{path} failed: printed {done.stdout!r}, said {done.stderr!r}")
    return float(got[1]), int(got[2])

for p in programs:
    run(p)
samples = {p: [] for p in programs}
for _ in range(runs):
    for p in programs:
        samples[p].append(run(p))

print(f"{'':12} {'median ms':>10} {'min ms':>8} {'max ms':>8} {'peak RSS MiB':>13}")
medians = {}
for p in programs:
    walls = [w for w, _ in samples[p]]
    rss = max(r for _, r in samples[p]) / 1024
    medians[p] = statistics.median(walls)
    print(f"{os.path.basename(p):12} {medians[p]:10.1f} {min(walls):8.1f} {max(walls):8.1f} "
          f"{rss:13.1f}")
if len(programs) == 2:
    ratio = medians[programs[0]] / medians[programs[1]]
    print(f"ratio of medians {os.path.basename(programs[0])}/{os.path.basename(programs[1])}: "
          f"{ratio:.2f} (aim: at most 1.5); peak RSS aim: at most 16 MiB")
PY
)

echo "== whole runs on X11, stdin </dev/null, $runs of each, interleaved after one warm-up of each"
python3 -c "$whole_runs" "$spawn" "$runs" "$program" "$floor"
echo

# SDL 2.26 presents on Wayland through GL only: llvmpipe here, as on a machine with no GPU.
lib_weston --scale="$scale"
echo "== whole runs on Wayland (a private weston on that Xvfb), $runs runs after one warm-up"
env -u DISPLAY XDG_RUNTIME_DIR="$work/runtime" WAYLAND_DISPLAY=wayland-bench \
    python3 -c "$whole_runs" "$spawn" "$runs" "$program"
