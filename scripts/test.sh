#!/usr/bin/env bash
# Sets up, builds and runs every test. Usage: scripts/test.sh [BUILD_DIR [CMAKE_OPTION...]]
# The window tests start a private Xvfb each; your own display is never used.
set -euo pipefail
cd "$(dirname "$0")/.."
# A first argument that is an option leaves the build folder at its default.
build=build
if [[ $# -gt 0 && $1 != -* ]]; then build=$1; shift; fi
scripts/setup.sh test
cmake -S . -B "$build" "$@" >/dev/null
cmake --build "$build" -j "$(nproc)"
# shellcheck source=scripts/lib.sh
source scripts/lib.sh
lib_check_timeouts "$build"
ctest --test-dir "$build" -j "$(nproc)" --output-on-failure
