#!/usr/bin/env bash
# Tests the Debian package as a user gets it: builds it, fails on any lintian error, installs it
# with apt, checks its menu entry and icons, runs /usr/bin/intrf5tr under a private Xvfb, finds
# its manual page, and purges it with whatever it pulled in, leaving the installed packages as
# they were. Needs root or sudo.
# Usage: scripts/test-package.sh [BUILD_DIR]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build-package}

fail() {
  echo "test-package.sh: $*" >&2
  exit 1
}

sudo=()
[ "$(id -u)" -eq 0 ] || sudo=(sudo)
apt=("${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get -y -q -o DPkg::Lock::Timeout=300)

scripts/setup.sh package
installed() {
  dpkg-query -W -f='${db:Status-Abbrev} ${Package}\n' | awk '$1 ~ /^.i/ {print $2}' | LC_ALL=C sort
}
# What is installed now and was not before the test.
added() { LC_ALL=C comm -13 <(echo "$before") <(installed); }
if installed | grep -qx intrf5tr; then
  fail "intrf5tr is installed already; this test installs and purges it, so remove it first"
fi

# Readable by apt's own unprivileged user, which fetches local packages.
tmp=$(mktemp -d)
chmod 755 "$tmp"
xvfb_pid=
before=
cleanup() {
  set +e
  if [ -n "$xvfb_pid" ]; then
    kill "$xvfb_pid" 2>/dev/null
    wait "$xvfb_pid" 2>/dev/null
  fi
  if [ -n "$before" ]; then
    mapfile -t left < <(added)
    [ ${#left[@]} -eq 0 ] || "${apt[@]}" purge "${left[@]}" >&2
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

before=$(installed)
cp "$deb" "$tmp/"
"${apt[@]}" install "$tmp/$(basename "$deb")" >&2
mapfile -t added < <(added)
echo "Installed: ${added[*]}" >&2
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

"${apt[@]}" purge "${added[@]}" >&2
[ "$(installed)" = "$before" ] || fail "the installed packages differ from before the test"
for f in /usr/bin/intrf5tr /usr/share/man/man1/intrf5tr.1.gz /usr/share/doc/intrf5tr "/usr/$entry" \
         "${icons[@]/#//usr/}"; do
  [ ! -e "$f" ] || fail "$f is left after the purge"
done
echo "Package test passed" >&2
