#!/usr/bin/env bash
# Builds the Windows program and runs its tests under Wine: the model and the program's flow
# compiled for Windows, then intrf5tr.exe end to end in real windows on private Xvfbs.
# Usage: scripts/test-windows.sh [CMAKE_OPTION...] [-- CTEST_OPTION...]
#   CMAKE_OPTION for both builds (-DINTRF5TR_WERROR=ON); CTEST_OPTION for both runs of ctest
#   (-R '^wine_window\.end_of_input' runs that test alone).
# Wine runs in a prefix, temporary folder and wineserver of its own; yours are never touched.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
cmake_options=() ctest_options=()
while [[ $# -gt 0 && $1 != -- ]]; do cmake_options+=("$1"); shift; done
[[ $# -gt 0 ]] && shift
ctest_options=("$@")
set -- "${cmake_options[@]}"
# The Linux side of the tests needs the test packages too.
scripts/setup.sh test windows
scripts/build-windows.sh "$@"

# The end-to-end tests run on the Linux side, driving the Windows build through Wine.
cmake -S . -B build-wine-e2e -DINTRF5TR_BENCH=OFF -DINTRF5TR_WINDOWS_BUILD="$root/build-windows" \
    "$@" >/dev/null
cmake --build build-wine-e2e -j 6 --target wine_tests

# shellcheck source=scripts/lib.sh
source scripts/lib.sh
lib_work
# The print tests' private cupsd lives under TMPDIR: its filters, run as lp, must pass through.
chmod 755 "$work"
lib_wine_prefix
# Wine's desktop process, started with the prefix, keeps a display of its own: a private Xvfb.
# Its screen is the monitor every program of this Wine sees, whatever display it draws on: room
# for the window at scale 3, not 4.
lib_screen=2048x1536x24 lib_xvfb
lib_wine_boot

lib_check_timeouts build-windows
# Of this build's tests only the Wine ones are built and run.
lib_check_timeouts build-wine-e2e -L wine
ctest --test-dir build-windows -j 6 --output-on-failure "${ctest_options[@]}"
# One at a time: the Save dialog's driver finds the program's window among all of this Wine's.
ctest --test-dir build-wine-e2e -L wine --output-on-failure "${ctest_options[@]}"
