#!/usr/bin/env bash
# Builds the page and runs its tests in headless Chromium, installing what is missing: the
# picture at several screen densities, the console, saving, printing and the failure roads, each
# from a private static server on 127.0.0.1 and from disk. Leaves no server or browser running.
# Usage: scripts/test-web.sh [BUILD_DIR [CMAKE_OPTION...]]   (BUILD_DIR default build-web)
set -euo pipefail
cd "$(dirname "$0")/.."
# A first argument that is an option leaves the build folder at its default.
build=build-web
if [[ $# -gt 0 && $1 != -* ]]; then build=$1; shift; fi
scripts/setup.sh web web-test
scripts/build-web.sh "$build" "$@"
page=$(realpath "$build/intrf5tr.html")
cd tests/web
npm ci --no-audit --no-fund
INTRF5TR_PAGE=$page node --test
