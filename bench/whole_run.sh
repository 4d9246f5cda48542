#!/usr/bin/env bash
# Whole-run timings of intrf5tr on a private Xvfb against the plain-X11 floor, and on native
# Wayland through a private weston drawing into that Xvfb, all interleaved, each run showing the
# whole picture (its window, or weston's output, read back until the field is complete, then the
# line); plus bench_raster.
# Usage: bench/whole_run.sh [BUILD_DIR [RUNS [SCALE [OTHER]]]]; BUILD_DIR (default build) is
# configured and built with cmake only when a binary is missing. SCALE (default 1) is the
# desktop's: above 1 the Xvfb's resource database says Xft.dpi 96*SCALE, as GNOME and KDE do, the
# floor shows the picture SCALE times as large, and weston runs with --scale=SCALE. OTHER, another
# build's intrf5tr (of main, say), runs on both roads interleaved with the rest. Needs Xvfb,
# weston and python3, and xrdb for a SCALE above 1; peak RSS comes from wait4 in
# bench/picture_run, so the package time is not needed.
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${1:-build}
runs=${2:-30}
scale=${3:-1}
other=${4:-}
[[ $scale =~ ^[1-9]$ ]] || { echo "whole_run.sh: SCALE must be a whole number from 1 to 9" >&2; exit 2; }
[[ $build = /* ]] || build=$PWD/$build
program=$build/intrf5tr
floor=$build/bench/x11_floor
raster=$build/bench/bench_raster
picture=$build/bench/picture_run

if [[ ! -x $program || ! -x $floor || ! -x $raster || ! -x $picture ]]; then
    [[ -f $build/CMakeCache.txt ]] || cmake -S "$root" -B "$build" -DINTRF5TR_BENCH=ON
    cmake --build "$build" -j --target intrf5tr x11_floor bench_raster picture_run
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

# Whole runs of each road given, interleaved: median and spread of the wall time, the highest
# peak RSS. Each road is LABEL=PATH, then the environment it runs in as VAR=VALUE (VAR= unsets).
whole_runs=$(cat <<'PY'
import json, os, re, statistics, subprocess, sys

picture, runs, scale, kept = sys.argv[1], int(sys.argv[2]), sys.argv[3], sys.argv[4]
roads = [r.split() for r in sys.argv[5:]]
# weston's output window on the X display, where the Wayland roads' field is looked for.
output = ["--in", "Weston Compositor - screen0", scale]

def environment(settings):
    env = dict(os.environ)
    for s in settings:
        name, value = s.split("=", 1)
        if value:
            env[name] = value
        else:
            env.pop(name, None)
    return env

def run(road):
    """One whole run through picture_run, which reads the picture back: wall time in ms, peak RSS
    in KiB, time to the whole picture in ms, the shared libraries mapped then."""
    label, path = road[0].split("=", 1)
    where = output if label.startswith("wayland") else []
    done = subprocess.run([picture] + where + [path], stdin=subprocess.DEVNULL,
                          capture_output=True, text=True, errors="replace",
                          env=environment(road[1:]))
    got = re.search(r"^picture_run: picture_ms=(\S+) wall_ms=(\S+) maxrss_kib=(\d+) "
                    r"libraries=(\d+) exit=(\d+)$", done.stderr, re.M)
    if done.returncode != 0 or not got or got[5] != "0" or "status = 0" not in done.stdout:
        sys.exit(f"{label} failed: printed {done.stdout!r}, said {done.stderr!r}")
    return float(got[2]), int(got[3]), float(got[1]), int(got[4])

labels = [r[0].split("=", 1)[0] for r in roads]
for r in roads:
    run(r)
samples = {l: [] for l in labels}
for _ in range(runs):
    for l, r in zip(labels, roads):
        samples[l].append(run(r))

print(f"{'':16} {'picture ms':>10} {'median ms':>10} {'min ms':>8} {'max ms':>8} "
      f"{'peak RSS MiB':>13} {'libraries':>9}")
medians, peaks = {}, {}
for l in labels:
    walls = [s[0] for s in samples[l]]
    peaks[l] = max(s[1] for s in samples[l]) / 1024
    medians[l] = statistics.median(walls)
    pictured = [s[2] for s in samples[l] if s[2] is not None]
    libs = [s[3] for s in samples[l] if s[3] is not None]
    shown = f"{statistics.median(pictured):10.1f}" if pictured else f"{'-':>10}"
    mapped = f"{max(libs):9d}" if libs else f"{'-':>9}"
    print(f"{l:16} {shown} {medians[l]:10.1f} {min(walls):8.1f} {max(walls):8.1f} "
          f"{peaks[l]:13.1f} {mapped}")
# The X11 phase's medians, for the Wayland phase's comparison.
if os.path.exists(kept):
    with open(kept) as f:
        medians = dict(json.load(f), **medians)
with open(kept, "w") as f:
    json.dump(medians, f)
if "x11" in medians and "x11_floor" in medians and "wayland_kit" not in medians:
    print(f"x11 / x11_floor: {medians['x11'] / medians['x11_floor']:.2f} (aim: at most 1.3)")
if "x11_other" in medians and "x11_floor" in medians and "wayland_kit" not in medians:
    print(f"x11_other / x11_floor: {medians['x11_other'] / medians['x11_floor']:.2f}")
if "x11" in medians and "wayland_kit" in medians:
    print(f"wayland_kit / x11: {medians['wayland_kit'] / medians['x11']:.2f} (aim: at most 2); "
          f"wayland_kit peak RSS {peaks['wayland_kit']:.1f} MiB (aim: under 16)")
PY
)

echo "== whole runs, $runs of each, interleaved after one warm-up of each, each read back until the"
echo "   whole picture shows, then given the line${other:+ (x11_other, wayland_other: $other)}"
echo "-- on the private Xvfb alone: the kit's X11 window and the bare Xlib floor"
on_x11=("WAYLAND_DISPLAY=")
roads=("x11=$program ${on_x11[*]}" "x11_floor=$floor ${on_x11[*]} X11_FLOOR_SCALE=$scale")
[[ -z $other ]] || roads+=("x11_other=$other ${on_x11[*]}")
python3 -c "$whole_runs" "$picture" "$runs" "$scale" "$work/medians.json" "${roads[@]}"

# Started only now: a compositor on the same X server would repaint under the X11 runs' windows.
echo "-- the kit's own Wayland window (wl_shm) on a private weston drawing into that Xvfb"
lib_weston --scale="$scale"
# picture_run reads weston's output on the X display and runs the program without DISPLAY.
on_wayland=("XDG_RUNTIME_DIR=$work/runtime" "WAYLAND_DISPLAY=wayland-bench")
roads=("wayland_kit=$program ${on_wayland[*]}")
[[ -z $other ]] || roads+=("wayland_other=$other ${on_wayland[*]}")
python3 -c "$whole_runs" "$picture" "$runs" "$scale" "$work/medians.json" "${roads[@]}"
