#!/usr/bin/env bash
# Builds the program as one web page, installing what is missing: BUILD_DIR/intrf5tr.html holds
# the WebAssembly and its script, and opens from disk or from any static web host as it is.
# Prints the page's path last. Usage: scripts/build-web.sh [BUILD_DIR [CMAKE_OPTION...]]
set -euo pipefail
cd "$(dirname "$0")/.."
# A first argument that is an option leaves the build folder at its default.
build=build-web
if [[ $# -gt 0 && $1 != -* ]]; then build=$1; shift; fi
scripts/setup.sh web
# emcc's JavaScript optimizer needs acorn, which Debian keeps outside node's own search path.
export NODE_PATH=/usr/share/nodejs${NODE_PATH:+:$NODE_PATH}
mkdir -p "$build"
zlib=$(cd "$build" && pwd)/zlib
scripts/zlib-web.sh "$zlib"
cmake -S . -B "$build" -DCMAKE_TOOLCHAIN_FILE=cmake/emscripten.cmake \
    -DZLIB_INCLUDE_DIR="$zlib/include" -DZLIB_LIBRARY="$zlib/lib/libz.a" "$@" >/dev/null
cmake --build "$build" -j "$(nproc)" --target page
realpath "$build/intrf5tr.html"
