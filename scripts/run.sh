#!/usr/bin/env bash
# Installs what is missing, builds Korvalen in Release and starts it on the desktop it is run from.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)

# Whether there is somewhere to show windows: an X server or a Wayland compositor, or a toolkit
# platform that draws off any display (QT_QPA_PLATFORM, or "-platform NAME" among the toolkit's
# arguments after "--"). --help and --version need no display.
has_display() {
  [[ -n "${DISPLAY:-}" || -n "${WAYLAND_DISPLAY:-}" ]] && return 0
  local platform=${QT_QPA_PLATFORM:-} previous="" toolkit=0
  for arg in "$@"; do
    if ((toolkit)); then
      [[ "$previous" == "-platform" || "$previous" == "--platform" ]] && platform=$arg
    else
      case "$arg" in
        --) toolkit=1 ;;
        --help | -h | --version) return 0 ;;
      esac
    fi
    previous=$arg
  done
  [[ ";$platform;" =~ \;(offscreen|minimal|minimalegl|linuxfb|eglfs|vnc|vkkhrdisplay)[\;:] ]]
}

# Checked before anything is installed or built: with no display nobody could see or use the program.
if ! has_display "$@"; then
  echo "korvalen: cannot start: there is no display to show its windows on (neither DISPLAY nor" \
       "WAYLAND_DISPLAY is set). Run this command from a terminal in a desktop session, or set DISPLAY" \
       "to a running X server (for example DISPLAY=:0 bash scripts/run.sh)." >&2
  exit 1
fi

bash "$root/scripts/install-deps.sh" run
cmake -S "$root" -B "$root/build/release" -G Ninja -DCMAKE_BUILD_TYPE=Release -DKORVALEN_BUILD_TESTS=OFF >/dev/null
cmake --build "$root/build/release" --target korvalen
exec "$root/build/release/src/korvalen" "$@"
