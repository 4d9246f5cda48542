# shellcheck shell=bash
# Sourced by the test and benchmark scripts: a work folder and the private services they run in,
# each stopped at exit, newest first, before the folder is removed.
#   lib_work                   makes the folder $work and sets the exit and interrupt traps
#   lib_at_exit COMMAND...     runs COMMAND at exit
#   lib_xvfb [XVFB_OPTION...]  starts a private Xvfb on a free display and exports DISPLAY, and
#                              a session bus address that names none; its screen is
#                              1024x768x24 unless $lib_screen says otherwise
#   lib_weston [WESTON_OPTION...]  starts a private weston drawing into $DISPLAY, its socket
#                              wayland-bench in $work/runtime
#   lib_wine_prefix            exports a Wine prefix and TMPDIR under $work, with no Mono or Gecko,
#                              and a UTF-8 locale
#   lib_wine_boot              starts that prefix's wineserver and makes the prefix
#   lib_check_timeouts DIR [CTEST_OPTION...]  fails when a CTest test of build folder DIR (of
#                              those the options select) has no TIMEOUT
lib_exit_commands=()

lib_at_exit() {
    local command
    printf -v command '%q ' "$@"
    lib_exit_commands=("$command" "${lib_exit_commands[@]}")
}

lib_cleanup() {
    local command
    for command in "${lib_exit_commands[@]}"; do eval "$command" || true; done
}

lib_work() {
    work=$(mktemp -d)
    lib_at_exit rm -rf "$work"
    trap lib_cleanup EXIT
    trap 'exit 130' INT TERM
}

lib_stop() {
    kill "$1" 2>/dev/null || true
    wait "$1" 2>/dev/null || true
}

# Xvfb writes its display's number once it accepts clients.
lib_xvfb() {
    Xvfb -displayfd 3 -screen 0 "${lib_screen:-1024x768x24}" -nolisten tcp "$@" 3>"$work/display" \
        2>"$work/xvfb.log" &
    local pid=$!
    lib_at_exit lib_stop "$pid"
    for _ in $(seq 100); do
        [[ -s $work/display ]] && break
        kill -0 "$pid" 2>/dev/null || break
        sleep 0.05
    done
    [[ -s $work/display ]] || { echo "Xvfb did not start" >&2; cat "$work/xvfb.log" >&2; exit 1; }
    export DISPLAY=:$(head -n1 "$work/display")
    # No session bus for what runs on it: libdbus (Wine's, libdecor's) would otherwise start one
    # for this X server, writing ~/.dbus, and leave it running until the server ends.
    export DBUS_SESSION_BUS_ADDRESS=unix:path=$work/no-bus
}

lib_weston() {
    mkdir -m 700 "$work/runtime"
    XDG_RUNTIME_DIR=$work/runtime weston --backend=x11-backend.so --use-pixman --idle-time=0 \
        --socket=wayland-bench "$@" >"$work/weston.log" 2>&1 &
    lib_at_exit lib_stop $!
    for _ in $(seq 200); do [[ -S $work/runtime/wayland-bench ]] && break; sleep 0.05; done
    [[ -S $work/runtime/wayland-bench ]] || { cat "$work/weston.log" >&2; exit 1; }
    # Its socket comes before its window on the X display.
    sleep 1
}

# Mono and Gecko installers: nothing here uses them, and they cannot be fetched.
lib_wine_prefix() {
    export WINEPREFIX=$work/prefix TMPDIR=$work/tmp WINEDEBUG=${WINEDEBUG:--all}
    # Nor the menu builder, which writes the prefix's menu entries into the home.
    export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
    # Wine names Linux files in the locale's character set: in the C locale's ASCII, a name in
    # any other script cannot be made at all.
    export LC_ALL=C.UTF-8
    mkdir -p "$WINEPREFIX" "$TMPDIR"
}

lib_stop_wine() {
    wineserver -k 2>/dev/null || true
    wineserver -w 2>/dev/null || true
}

# Wine's services inherit the standard streams of the Wine process that starts them: started
# here with theirs on /dev/null, nothing that reads a script's output waits for them to end.
lib_wine_boot() {
    lib_at_exit lib_stop_wine
    wineserver -p </dev/null >/dev/null 2>&1
    wineboot -i </dev/null >/dev/null 2>&1
}

# A test without a TIMEOUT would hold a hung run for CTest's default of 1,500 s.
lib_check_timeouts() {
    ctest --test-dir "$@" --show-only=json-v1 | python3 -c '
import json, sys
tests = json.load(sys.stdin)["tests"]
untimed = [t["name"] for t in tests
           if not any(p["name"] == "TIMEOUT" for p in t.get("properties", []))]
if untimed:
    sys.exit("tests without a TIMEOUT: " + ", ".join(untimed))
'
}
