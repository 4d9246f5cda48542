#!/usr/bin/env bash
# Makes the Debian package: installs what is missing, builds in Release in a folder of its own
# (no tests, no benchmarks) and packs it with CPack. Everything goes to stderr but the last line
# on stdout, the path of the .deb. Usage: scripts/package.sh [BUILD_DIR]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build-package}

scripts/setup.sh package

# Debian's own flags: all hardening (bind-now too), and build paths kept out of the binary.
export DEB_BUILD_MAINT_OPTIONS=hardening=+all
cxxflags="$(dpkg-buildflags --get CXXFLAGS) $(dpkg-buildflags --get CPPFLAGS)"
ldflags=$(dpkg-buildflags --get LDFLAGS)
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF -DINTRF5TR_BENCH=OFF \
  -DCMAKE_CXX_FLAGS="$cxxflags" -DCMAKE_EXE_LINKER_FLAGS="$ldflags" >&2
cmake --build "$build" -j "$(nproc)" --target intrf5tr >&2

rm -f "$build"/*.deb
log=$(cd "$build" && cpack -G DEB 2>&1) || { echo "$log" >&2; exit 1; }
echo "$log" >&2
debs=("$build"/*.deb)
if [ ${#debs[@]} -ne 1 ] || [ ! -f "${debs[0]}" ]; then
  echo "package.sh: CPack made no single .deb in $build" >&2
  exit 1
fi
realpath "${debs[0]}"
