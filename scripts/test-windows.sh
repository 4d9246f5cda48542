#!/usr/bin/env bash
# Builds the Windows program and runs its tests under Wine: the model and the program's flow
# compiled for Windows, then intrf5tr.exe end to end in real windows on private Xvfbs.
# Usage: scripts/test-windows.sh [CMAKE_OPTION...]  (for both builds, e.g. -DINTRF5TR_WERROR=ON)
# Wine runs in a prefix, temporary folder and wineserver of its own; yours are never touched.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
# The Linux side of the tests needs the test packages too.
scripts/setup.sh test windows
scripts/build-windows.sh "$@"

# The end-to-end tests run on the Linux side, driving the Windows build through Wine.
cmake -S . -B build-wine-e2e -DINTRF5TR_BENCH=OFF -DINTRF5TR_WINDOWS_BUILD="$root/build-windows" \
    "$@" >/dev/null
cmake --build build-wine-e2e -j "$(nproc)" --target wine_e2e_test

work=$(mktemp -d)
# The print tests' private cupsd lives under TMPDIR: its filters, run as lp, must pass through.
chmod 755 "$work"
export WINEPREFIX=$work/prefix TMPDIR=$work/tmp WINEDEBUG=${WINEDEBUG:--all}
# No Mono or Gecko installer: nothing here uses them, and they cannot be fetched.
export WINEDLLOVERRIDES="mscoree,mshtml="
mkdir -p "$WINEPREFIX" "$TMPDIR"
xvfb_pid=
cleanup() {
    wineserver -k 2>/dev/null || true
    wineserver -w 2>/dev/null || true
    if [[ -n $xvfb_pid ]]; then
        kill "$xvfb_pid" 2>/dev/null || true
        wait "$xvfb_pid" 2>/dev/null || true
    fi
    rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

# Wine's desktop process, started with the prefix, keeps a display of its own: a private Xvfb.
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
xvfb_pid=$!
for _ in $(seq 100); do
    [[ -s $work/display ]] && break
    sleep 0.05
done
[[ -s $work/display ]] || { echo "Xvfb did not start" >&2; cat "$work/xvfb.log" >&2; exit 1; }
export DISPLAY=:$(head -n 1 "$work/display")

# Wine's services inherit the standard streams of the Wine process that starts them: started
# here with theirs on /dev/null, nothing that reads a test's output waits for them to end.
wineserver -p </dev/null >/dev/null 2>&1
wineboot -i </dev/null >/dev/null 2>&1

ctest --test-dir build-windows -j "$(nproc)" --output-on-failure
# One at a time: the Save dialog's driver finds the program's window among all of this Wine's.
ctest --test-dir build-wine-e2e -L wine --output-on-failure
