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

# shellcheck source=scripts/lib.sh
source "$(dirname "${BASH_SOURCE[0]}")/../scripts/lib.sh"
lib_work
lib_xvfb -noreset
x_display=$DISPLAY
lib_weston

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
