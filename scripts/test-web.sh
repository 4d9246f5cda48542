#!/usr/bin/env bash
# Builds the page and runs its tests in headless Chromium, installing what is missing: the
# picture at several screen densities, the console, saving, printing and the failure roads, each
# from a private static server on 127.0.0.1 and from disk. Leaves no server or browser running.
# Usage: scripts/test-web.sh [BUILD_DIR] [CMAKE_OPTION...] [-- NODE_TEST_ARGUMENT...]
#   BUILD_DIR defaults to build-web; after --, what node --test takes: test files of tests/web/
#   (console_test.mjs) or --test-name-pattern=REGEX.
set -euo pipefail
cd "$(dirname "$0")/.."
# A first argument that is an option leaves the build folder at its default.
build=build-web
if [[ $# -gt 0 && $1 != -* ]]; then build=$1; shift; fi
cmake_options=()
while [[ $# -gt 0 && $1 != -- ]]; do cmake_options+=("$1"); shift; done
[[ $# -gt 0 ]] && shift
node_arguments=("$@")
set -- "${cmake_options[@]}"
scripts/setup.sh web web-test
scripts/build-web.sh "$build" "$@"
page=$(realpath "$build/intrf5tr.html")
cd tests/web
npm ci --no-audit --no-fund
INTRF5TR_PAGE=$page node --test "${node_arguments[@]}"
