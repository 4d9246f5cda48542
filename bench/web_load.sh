#!/usr/bin/env bash
# The page's figures: its size (bytes, and gzipped, as a host would send it) and its time from
# navigation start to the complete picture in fresh headless Chromium and Firefox pages opened
# from disk, side by side with the floor, bench/web_floor.html (the same field painted by plain
# JavaScript), in turns. INTRF5TR_BROWSERS=chromium or firefox: one of them. Builds the page and
# installs the tests' packages when missing. Other pages given (an older build, say) take their
# turns too. Usage: bench/web_load.sh [RUNS [PAGE...]]   (default 20 runs, at least 10)
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
runs=${1:-20}
(( runs >= 10 )) || { echo "web_load.sh: a median of fewer than 10 pages says little" >&2; exit 2; }
shift || true
page=${INTRF5TR_PAGE:-$root/build-web/intrf5tr.html}
[[ -f $page ]] || "$root/scripts/build-web.sh" >/dev/null
"$root/scripts/setup.sh" web-test
[[ -d $root/tests/web/node_modules/puppeteer-core ]] ||
    (cd "$root/tests/web" && npm ci --no-audit --no-fund --cache "$root/build-web/npm-cache" \
        --logs-dir "$root/build-web/npm-cache/logs" >/dev/null)

echo "machine: $(nproc) cpus, $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2- | sed 's/^ //'), load $(cut -d' ' -f1-3 /proc/loadavg)"
echo "browsers: $(chromium --version 2>/dev/null || echo "${CHROMIUM:-chromium}"); $(firefox-esr --version 2>/dev/null || echo "${FIREFOX:-firefox-esr}")"
floor=$root/bench/web_floor.html
for file in "$page" "$@" "$floor"; do
    echo "$file: $(stat -c %s "$file") bytes, $(gzip -9 -c "$file" | wc -c) gzipped (gzip -9)"
done
node "$root/bench/web_load.mjs" "$runs" "$page" "$@" "$floor"
