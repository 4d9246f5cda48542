#!/usr/bin/env bash
# Builds the page and runs its tests in headless Chromium and Firefox, installing what is missing:
# the picture on screens of each kind, the console, the keys, saving, copying, printing, what a
# screen reader finds and the failure roads, each from a private static server on 127.0.0.1 and
# from disk. One CTest test a file of tests/web/, label web. Bounded: a test file that hangs is
# ended after 10 minutes, the whole run after 30, and no browser, server or test file outlives it.
# Usage: scripts/test-web.sh [BUILD_DIR] [CMAKE_OPTION...] [-- CTEST_ARGUMENT...]
#   BUILD_DIR defaults to build-web; after --, what ctest takes: -R console_test (one file),
#   -V; INTRF5TR_BROWSERS=chromium (or firefox) runs one browser's cases.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/lib.sh
# A first argument that is an option leaves the build folder at its default.
build=build-web
if [[ $# -gt 0 && $1 != -* ]]; then build=$1; shift; fi
cmake_options=()
while [[ $# -gt 0 && $1 != -- ]]; do cmake_options+=("$1"); shift; done
[[ $# -gt 0 ]] && shift
ctest_arguments=("$@")
set -- "${cmake_options[@]}"
scripts/setup.sh web web-test
scripts/build-web.sh "$build" "$@"
page=$(realpath "$build/intrf5tr.html")
NODE_PATH=/usr/share/nodejs${NODE_PATH:+:$NODE_PATH} cmake --build "$build" -j 4 \
    --target sine_cosine_check >/dev/null
# npm's cache and logs in the build folder too: the run writes nothing into the user's home.
npm_cache=$(realpath "$build")/npm-cache
(cd tests/web && npm ci --no-audit --no-fund --cache "$npm_cache" --logs-dir "$npm_cache/logs")

# Browsers, profiles and downloads in a folder of the run's own; each browser's process group is
# written into pids/ by the test file that starts it, and ended here whatever became of that file.
lib_work
mkdir "$work/tmp" "$work/pids"
end_browsers() {
    local file
    for file in "$work"/pids/*; do
        [[ -e $file ]] || continue
        kill -KILL -- "-${file##*/}" 2>/dev/null || true
    done
}
lib_at_exit end_browsers
cmake -S tests/web -B "$build/web-tests" -DINTRF5TR_PAGE="$page" \
    -DINTRF5TR_SINE_COSINE_CHECK="$(realpath "$build/sine_cosine_check.js")" >/dev/null
# timeout ends ctest and every test file (one process group); --kill-after when one will not go.
TMPDIR=$work/tmp INTRF5TR_WEB_PIDS=$work/pids \
    timeout --kill-after=20 1800 ctest --test-dir "$build/web-tests" -j 4 --output-on-failure \
    "${ctest_arguments[@]}"
