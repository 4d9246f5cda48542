#!/usr/bin/env bash
# Installs the Debian packages that a job needs, those missing only.
# Usage: scripts/setup.sh [GROUP...]   GROUP: run (always), test, windows, package, web, web-test
set -euo pipefail

# Building and running the program; Python makes the icons. The kit's own X11 window: Xlib, and
# libXext for MIT-SHM. Its own Wayland window: the Wayland client library, its protocols' XML and
# scanner, xkbcommon for its keys, libdecor for its title bar where the compositor draws none (and
# libdecor's plugin that draws it).
packages=(cmake g++ make pkg-config libx11-dev libxext-dev zlib1g-dev python3
          libwayland-dev wayland-protocols libxkbcommon-dev libdecor-0-dev
          libdecor-0-plugin-1-cairo)
for group in "$@"; do
  case $group in
    run) ;;
    # The tests and benchmarks; printing goes to a private cupsd with a PDF queue; Wayland to a
    # private weston (with its XWayland), libdecor's title bar and its close button clicked
    # through XTest, pastes through wl-clipboard, and to a private sway, which frames windows
    # itself (read back with grim, typed into with wtype), and a nested KWin at fractional
    # scales; the window under two window managers that read Motif's hints, keyboard layouts set
    # with setxkbmap, and the clipboard read back as X11 programs paste it, with xclip.
    test) packages+=(libgtest-dev libbenchmark-dev libx11-dev libpng-dev xvfb
                     cups cups-client printer-driver-cups-pdf ghostscript poppler-utils qpdf
                     weston xwayland wl-clipboard sway libxtst-dev libxcomposite-dev
                     kwin-wayland dbus grim wtype
                     openbox icewm x11-xkb-utils xkb-data xclip xfce4-clipman) ;;
    # The posix compiler (std::thread), zlib for MinGW, GoogleTest's sources, Wine for the tests,
    # strace to see a save's calls reach the disk in order.
    windows) packages+=(g++-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64 libz-mingw-w64-dev
                        googletest wine wine64 strace) ;;
    # dpkg-dev for dpkg-shlibdeps and dpkg-buildflags; CPack needs file to find the binaries;
    # desktop-file-validate checks the menu entry.
    package) packages+=(dpkg-dev file gzip lintian man-db xvfb desktop-file-utils) ;;
    # The page: Emscripten, with Debian's acorn for its optimizer; dpkg-dev unpacks zlib's source.
    web) packages+=(emscripten node-acorn nodejs dpkg-dev) ;;
    # The page's tests: headless Chromium and Firefox ESR, driven from Node through npm's
    # puppeteer-core (CDP and WebDriver BiDi; it downloads no browser).
    web-test) packages+=(chromium firefox-esr nodejs)
              # Node's own npm, where it came with one, or Debian's.
              command -v npm >/dev/null || packages+=(npm) ;;
    *) echo "setup.sh: unknown group $group" >&2; exit 2 ;;
  esac
done
exec "$(dirname "$0")/install-missing.sh" "${packages[@]}"
