#!/usr/bin/env bash
# The page's figures: its size (bytes, and gzipped, as a host would send it) and the time from
# navigation start to the complete picture in fresh headless Chromium and Firefox pages
# (INTRF5TR_BROWSERS=chromium or firefox: one of them). Compare with the
# native program's whole run (bench/whole_run.sh). Builds the page and installs the tests'
# packages when missing. Usage: bench/web_load.sh [RUNS]   (default 20, at least 10)
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
runs=${1:-20}
(( runs >= 10 )) || { echo "web_load.sh: a median of fewer than 10 pages says little" >&2; exit 2; }
page=${INTRF5TR_PAGE:-$root/build-web/intrf5tr.html}
[[ -f $page ]] || "$root/scripts/build-web.sh" >/dev/null
"$root/scripts/setup.sh" web-test
[[ -d $root/tests/web/node_modules/puppeteer-core ]] ||
    (cd "$root/tests/web" && npm ci --no-audit --no-fund >/dev/null)

echo "machine: $(nproc) cpus, $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2- | sed 's/^ //')"
echo "browsers: $(chromium --version 2>/dev/null || echo "${CHROMIUM:-chromium}"); $(firefox-esr --version 2>/dev/null || echo "${FIREFOX:-firefox-esr}")"
echo "page: $page, $(stat -c %s "$page") bytes, $(gzip -9 -c "$page" | wc -c) gzipped (gzip -9)"
INTRF5TR_PAGE=$page node "$root/bench/web_load.mjs" "$runs"
