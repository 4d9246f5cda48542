#!/usr/bin/env bash
# Runs the package test (scripts/test-package.sh, or the script given) while another job installs
# a package of its own: a dummy built here, installed with apt between the package test's install
# and its purge (by a desktop-file-validate first on the test's PATH, which the package test runs
# then). The package test must pass and leave the dummy installed; the dummy is purged at the end.
# Installs and purges machine-wide, as the package test does. Needs root or sudo.
# Usage: tests/test_package_test.sh [SCRIPT [BUILD_DIR]]
set -euo pipefail
cd "$(dirname "$0")/.."
script=${1:-scripts/test-package.sh}
build=${2:-build-package}
dummy=intrf5tr-package-test-bystander

fail() {
  echo "test_package_test.sh: $*" >&2
  exit 1
}
sudo=()
[ "$(id -u)" -eq 0 ] || sudo=(sudo)
is_installed() { dpkg-query -W -f='${db:Status-Abbrev}' "$1" 2>/dev/null | grep -q '^.i'; }
is_installed "$dummy" && fail "$dummy is installed already: remove it first"

work=$(mktemp -d)
# Readable by apt's own unprivileged user, which fetches local packages.
chmod 755 "$work"
cleanup() {
  if is_installed "$dummy"; then "${sudo[@]}" dpkg --purge "$dummy" >/dev/null; fi
  rm -rf "$work"
}
trap cleanup EXIT

mkdir -p "$work/$dummy/DEBIAN" "$work/bin"
cat >"$work/$dummy/DEBIAN/control" <<CONTROL
Package: $dummy
Version: 1
Architecture: all
Maintainer: intrf5tr tests <tests@intrf5tr.invalid>
Description: a package another job installs while the package test runs
CONTROL
dpkg-deb --root-owner-group --build "$work/$dummy" "$work/$dummy.deb" >/dev/null

real=$(command -v desktop-file-validate) || fail "no desktop-file-validate (scripts/setup.sh package)"
cat >"$work/bin/desktop-file-validate" <<WRAPPER
#!/bin/sh
${sudo[*]} env DEBIAN_FRONTEND=noninteractive apt-get -y -q -o DPkg::Lock::Timeout=300 \\
    install '$work/$dummy.deb' >/dev/null 2>&1 || { echo "could not install $dummy" >&2; exit 1; }
exec '$real' "\$@"
WRAPPER
chmod 755 "$work/bin/desktop-file-validate"

PATH=$work/bin:$PATH "$script" "$build" 2>&1 | tee "$work/log" >&2 || fail "the package test failed"
grep -q "Package test passed" "$work/log" || fail "the package test did not pass"
is_installed "$dummy" || fail "the package test purged $dummy, which another job installed meanwhile"
echo "Package test's test passed: $dummy, installed meanwhile, survived" >&2
