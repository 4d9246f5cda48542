#!/usr/bin/env bash
# Sets up, builds and runs the program: the pattern appears in its window; press Enter to end.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
cmake -S . -B build >/dev/null
cmake --build build -j "$(nproc)" --target intrf5tr
exec build/intrf5tr
