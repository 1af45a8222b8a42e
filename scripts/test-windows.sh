#!/usr/bin/env bash
# Builds the Windows test executables (scripts/build-windows.sh) and runs them under Wine: one fresh
# prefix for this run, its own Xvfb for the windows the tests make. Exits non-zero on a failure.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bash "$root/scripts/build-windows.sh"

work=$(mktemp -d)
xvfb_pid=""
wm_pid=""
cleanup() {
  WINEPREFIX="$work/prefix" wineserver -k >/dev/null 2>&1 || true
  [[ -n "$wm_pid" ]] && kill "$wm_pid" 2>/dev/null || true
  [[ -n "$xvfb_pid" ]] && kill "$xvfb_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

# Xvfb picks a free display itself and writes its number.
Xvfb -displayfd 3 -nolisten tcp -noreset -screen 0 1280x1024x24 3>"$work/display" >/dev/null 2>&1 &
xvfb_pid=$!
for _ in $(seq 100); do [[ -s "$work/display" ]] && break; sleep 0.1; done
[[ -s "$work/display" ]] || { echo "FAILED: Xvfb did not start"; exit 1; }
export DISPLAY=":$(head -n1 "$work/display")"
# A window manager, so that the end-to-end runs close and activate windows as a desktop does; no key
# repeat, so a held key on a busy machine types once.
openbox --sm-disable >/dev/null 2>&1 &
wm_pid=$!
xset r off >/dev/null 2>&1 || true

export WINEPREFIX="$work/prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
mkdir -p "$WINEPREFIX"
# One wine server for the whole run instead of one per test executable; it must be started first,
# since a server that is already running keeps its own lifetime.
wineserver -p >/dev/null 2>&1
wineboot -i >/dev/null 2>&1
ctest --test-dir "$root/build/windows" --output-on-failure
