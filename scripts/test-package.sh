#!/usr/bin/env bash
# Tests the Debian package as a user gets it: builds it, fails on any lintian error, installs it
# with apt, checks its menu entry and icons, runs /usr/bin/intrf5tr under a private Xvfb, finds
# its manual page, and purges it. It installs the package machine-wide: it refuses to start when
# intrf5tr is installed already, or when apt would upgrade or remove a package to install it,
# and it purges exactly the packages its own apt transaction installed (apt's history of that
# one call), through dpkg, which removes nothing it is not named; a package that something
# installed meanwhile has come to need is kept, and said so. Needs root or sudo.
# Usage: scripts/test-package.sh [BUILD_DIR]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build-package}

fail() {
  echo "test-package.sh: $*" >&2
  exit 1
}
say() { echo "test-package.sh: $*" >&2; }

sudo=()
[ "$(id -u)" -eq 0 ] || sudo=(sudo)
apt=("${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get -y -q -o DPkg::Lock::Timeout=300)

scripts/setup.sh package
installed() {
  dpkg-query -W -f='${db:Status-Abbrev} ${Package}\n' | awk '$1 ~ /^.i/ {print $2}' | LC_ALL=C sort
}
if installed | grep -qx intrf5tr; then
  fail "intrf5tr is installed already; this test installs and purges it, so remove it first"
fi
# apt's record of each transaction: what the install below did, whatever else runs meanwhile.
eval "$(apt-config shell history Dir::Log::History/f)"
[ -n "${history:-}" ] || fail "apt names no history log (Dir::Log::History)"

# Readable by apt's own unprivileged user, which fetches local packages.
tmp=$(mktemp -d)
chmod 755 "$tmp"
xvfb_pid=
history_from=
added=()

# The packages that the transaction of `apt-get install $tmp/...` installed, one a line, from the
# history after byte $history_from: an entry names its command line and what it installed.
installed_by_our_install() {
  tail -c "+$((history_from + 1))" "$history" 2>/dev/null | awk -v ours="install $tmp/" '
    /^Start-Date:/ { mine = 0 }
    /^Commandline:/ { mine = index($0, ours) > 0 }
    mine && /^Install:/ {
      sub(/^Install: /, ""); gsub(/ \([^)]*\)/, ""); n = split($0, p, ", ")
      for (i = 1; i <= n; i++) print p[i]
    }
    mine && /^(Upgrade|Downgrade|Remove|Purge):/ {
      print "test-package.sh: the install also did what is not undone: " $0 > "/dev/stderr"
    }'
}

# Purges the packages named and nothing else (apt would remove what depends on them too): dpkg
# refuses those another package needs, which are set back to installed and named in $kept.
kept=()
purge_ours() {
  local out p
  kept=()
  # dpkg waits for no lock: apt's, say, of another job.
  for _ in $(seq 300); do
    out=$("${sudo[@]}" dpkg --purge "$@" 2>&1) && break
    grep -q 'lock was locked by another process' <<<"$out" || break
    sleep 1
  done
  echo "$out" >&2
  for p in "$@"; do
    if dpkg-query -W -f='${db:Status-Abbrev}' "$p" 2>/dev/null | grep -q '^.i'; then kept+=("$p"); fi
  done
  if [ ${#kept[@]} -gt 0 ]; then
    printf '%s install\n' "${kept[@]}" | "${sudo[@]}" dpkg --set-selections
    say "kept what another package now needs: ${kept[*]}"
  fi
}

cleanup() {
  set +e
  if [ -n "$xvfb_pid" ]; then
    kill "$xvfb_pid" 2>/dev/null
    wait "$xvfb_pid" 2>/dev/null
  fi
  # A test that failed after the install still leaves the machine's packages as they were.
  if [ -n "$history_from" ]; then
    mapfile -t added < <(installed_by_our_install 2>/dev/null)
    [ ${#added[@]} -eq 0 ] || purge_ours "${added[@]}"
  fi
  rm -rf "$tmp"
}
trap cleanup EXIT

man --warnings -l docs/intrf5tr.1 2>"$tmp/man-warnings" >/dev/null
[ ! -s "$tmp/man-warnings" ] || fail "docs/intrf5tr.1 renders with warnings: $(cat "$tmp/man-warnings")"

deb=$(scripts/package.sh "$build" | tail -n 1)
[ -f "$deb" ] || fail "package.sh printed no package path"
echo "Package: $deb, $(stat -c %s "$deb") bytes" >&2
dpkg-deb -f "$deb" Depends >&2
# The Wayland window's libraries, found by dpkg-shlibdeps.
for lib in libwayland-client0 libxkbcommon0 libdecor-0-0; do
  dpkg-deb -f "$deb" Depends | grep -q "\b$lib\b" || fail "$deb does not depend on $lib"
done

# Warnings and notes are shown; only errors fail.
lintian --fail-on error "$deb" >&2 || fail "lintian reports errors on $deb"

# The menu entry and the icons, one for each size the build makes.
entry=share/applications/intrf5tr.desktop
icons=()
for size in 16 32 48 128 256; do
  icons+=("share/icons/hicolor/${size}x${size}/apps/intrf5tr.png")
done
dpkg-deb -c "$deb" >"$tmp/contents"
for f in "$entry" "${icons[@]}"; do
  grep -q " \./usr/$f\$" "$tmp/contents" || fail "the package holds no /usr/$f"
done

# cmake --install honours any prefix, with the same files as the package.
cmake --install "$build" --prefix "$tmp/prefix" >/dev/null
for f in bin/intrf5tr share/man/man1/intrf5tr.1.gz share/doc/intrf5tr/changelog.gz \
         share/doc/intrf5tr/copyright "$entry" "${icons[@]}"; do
  [ -f "$tmp/prefix/$f" ] || fail "cmake --install --prefix left out $f"
done
compgen -G "$tmp/prefix/share/doc/intrf5tr/README.md*" >/dev/null ||
  fail "cmake --install --prefix left out the README"

cp "$deb" "$tmp/"
local_deb=$tmp/$(basename "$deb")
# What the install would do: new packages only, or the test does not start.
plan=$(apt-get -s -q install "$local_deb" 2>&1) || fail "apt cannot install $deb: $plan"
changes=$(grep -E '^(Inst [^ ]+ \[|Remv |Purg )' <<<"$plan" || true)
[ -z "$changes" ] || fail "installing $deb would change packages already installed: $changes"
say "apt plans to install: $(sed -n 's/^Inst \([^ ]*\) .*/\1/p' <<<"$plan" | tr '\n' ' ')"
history_from=$(stat -c %s "$history" 2>/dev/null || echo 0)
"${apt[@]}" install "$local_deb" >&2
mapfile -t added < <(installed_by_our_install)
printf '%s\n' "${added[@]}" | grep -qx 'intrf5tr:[a-z0-9]*' ||
  fail "apt's history ($history) has no entry of this install naming intrf5tr"
say "this install installed: ${added[*]}; only these are purged at the end"
[ -x /usr/bin/intrf5tr ] || fail "/usr/bin/intrf5tr is not installed"

# The entry passes desktop-file-validate (hints aside), runs the installed program in a terminal,
# and names the installed icons, each of the size its folder says.
desktop-file-validate --no-hints "/usr/$entry" >&2 || fail "/usr/$entry is not a valid entry"
for line in Exec=intrf5tr Terminal=true Icon=intrf5tr; do
  grep -qx "$line" "/usr/$entry" || fail "/usr/$entry has no line $line"
done
[ "$(command -v intrf5tr)" = /usr/bin/intrf5tr ] || fail "the entry's intrf5tr is not on PATH"
for icon in "${icons[@]}"; do
  size=${icon#share/icons/hicolor/}
  size=${size%%x*}
  file "/usr/$icon" | grep -q "PNG image data, $size x $size," ||
    fail "/usr/$icon is not a $size-pixel PNG: $(file "/usr/$icon")"
done

page=$(man -w intrf5tr) || fail "man -w intrf5tr finds no page (does dpkg exclude /usr/share/man?)"
[ "$page" = /usr/share/man/man1/intrf5tr.1.gz ] || fail "man -w intrf5tr gives $page"
man --warnings -l "$page" 2>"$tmp/man-warnings" >/dev/null
[ ! -s "$tmp/man-warnings" ] || fail "the installed page renders with warnings"

# What the X server and the program cache goes into the work folder, and they find no session
# bus to start one for this X server: nothing is written into the home.
export XDG_CACHE_HOME=$tmp/cache DBUS_SESSION_BUS_ADDRESS=unix:path=$tmp/no-bus
mkdir "$XDG_CACHE_HOME"
# A private X server; -displayfd says which display it took once it is ready.
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$tmp/display" 2>"$tmp/xvfb.log" &
xvfb_pid=$!
for _ in $(seq 100); do
  [ -s "$tmp/display" ] && break
  kill -0 "$xvfb_pid" 2>/dev/null || fail "Xvfb did not start: $(cat "$tmp/xvfb.log")"
  sleep 0.1
done
[ -s "$tmp/display" ] || fail "Xvfb named no display in 10 s"
status=0
(cd "$tmp" && DISPLAY=":$(cat "$tmp/display")" timeout 60 /usr/bin/intrf5tr </dev/null \
  >"$tmp/out" 2>"$tmp/err") || status=$?
[ "$status" -eq 0 ] || fail "/usr/bin/intrf5tr ended with status $status: $(cat "$tmp/err")"
[ "$(cat "$tmp/out")" = "status = 0" ] || fail "/usr/bin/intrf5tr printed: $(cat "$tmp/out")"
echo "Ran /usr/bin/intrf5tr: status = 0" >&2

history_from=
purge_ours "${added[@]}"
! installed | grep -qx intrf5tr || fail "intrf5tr is still installed after the purge"
say "purged the $((${#added[@]} - ${#kept[@]})) package(s) this install installed, and nothing else"
for f in /usr/bin/intrf5tr /usr/share/man/man1/intrf5tr.1.gz /usr/share/doc/intrf5tr "/usr/$entry" \
         "${icons[@]/#//usr/}"; do
  [ ! -e "$f" ] || fail "$f is left after the purge"
done
echo "Package test passed" >&2
