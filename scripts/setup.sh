#!/usr/bin/env bash
# Installs the Debian packages that building and testing need, those missing only.
set -euo pipefail

packages=(cmake g++ make libsdl2-dev libgtest-dev libbenchmark-dev libx11-dev
          libpng-dev xvfb)
# Wayland tests: a private weston, SDL's title bar with its close button, pointer clicks.
packages+=(weston libdecor-0-plugin-1-cairo libxtst-dev)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=()
[ "$(id -u)" -eq 0 ] || sudo=(sudo)
echo "Installing ${missing[*]}" >&2
"${sudo[@]}" apt-get update -q
DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -q "${missing[@]}"
