#!/usr/bin/env bash
# Wake-ups of intrf5tr while it waits for its line: the context switches of all its threads
# over SECONDS, once the picture is complete, on a private Xvfb (X11) and on a private weston
# drawing into it (native Wayland). The aim is 0.
# Usage: bench/idle_wakeups.sh [BUILD_DIR [SECONDS]]; PROGRAM=path measures another build.
set -euo pipefail

build=${1:-build}
seconds=${2:-10}
program=${PROGRAM:-$build/intrf5tr}
[[ -x $program ]] || { echo "no program at $program: build it first" >&2; exit 1; }

work=$(mktemp -d)
pids=()
cleanup() {
    for p in "${pids[@]}"; do
        kill "$p" 2>/dev/null || true
        wait "$p" 2>/dev/null || true
    done
    rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp -noreset 3>"$work/display" \
    2>"$work/xvfb.log" &
pids+=($!)
for _ in $(seq 100); do [[ -s $work/display ]] && break; sleep 0.05; done
[[ -s $work/display ]] || { cat "$work/xvfb.log" >&2; exit 1; }
x_display=:$(head -n1 "$work/display")

mkdir -m 700 "$work/runtime"
XDG_RUNTIME_DIR=$work/runtime DISPLAY=$x_display weston --backend=x11-backend.so --use-pixman \
    --idle-time=0 --socket=wayland-bench >"$work/weston.log" 2>&1 &
pids+=($!)
for _ in $(seq 200); do [[ -S $work/runtime/wayland-bench ]] && break; sleep 0.05; done
[[ -S $work/runtime/wayland-bench ]] || { cat "$work/weston.log" >&2; exit 1; }
sleep 1

# Context switches of every thread of process $1 so far.
switches() {
    cat /proc/"$1"/task/*/status 2>/dev/null |
        awk '/^(non)?voluntary_ctxt_switches:/ { n += $2 } END { print n + 0 }'
}

# One waiting run: $1 names it, the rest is the environment it runs in.
measure() {
    local name=$1
    shift
    mkfifo "$work/in"
    env "$@" "$program" <"$work/in" >"$work/out" 2>"$work/err" &
    local pid=$!
    exec 4>"$work/in"
    # Painting takes a few tens of milliseconds; the window is at rest well before this.
    sleep 2
    local threads before after
    threads=$(ls /proc/$pid/task | wc -l)
    before=$(switches $pid)
    sleep "$seconds"
    after=$(switches $pid)
    echo >&4
    exec 4>&-
    wait $pid || true
    rm -f "$work/in"
    grep -qx "status = 0" "$work/out" || { echo "$name: the run failed" >&2; cat "$work/err" >&2; exit 1; }
    awk -v n="$name" -v d=$((after - before)) -v s="$seconds" -v t="$threads" \
        'BEGIN { printf "%-8s %8d switches in %d s: %6.1f wake-ups/s (%d threads)\n", n, d, s, d / s, t }'
}

echo "program: $program"
measure X11 -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER DISPLAY="$x_display"
measure Wayland -u DISPLAY -u SDL_VIDEODRIVER XDG_RUNTIME_DIR="$work/runtime" \
    WAYLAND_DISPLAY=wayland-bench
