#!/usr/bin/env bash
# Runs a test program under its own headless KWin (a virtual output, no lock screen, XWayland, a
# runtime folder of its own), then stops KWin.
#   run-under-kwin.sh PROGRAM [ARGS...]
# KWin lists its windows only to programs whose desktop entry declares the interface; it knows a
# program by its executable, so the package's entry, with the program as its Exec, is put where
# this KWin looks, and the program runs as KWin's user (KWin cannot see the executable of another
# user's process). A root caller runs both as the unprivileged user korvalen-kwin, made once.
# The program finds KWin through WAYLAND_DISPLAY (the socket's full path) and its XWayland through
# DISPLAY, which lets in clients of KWin's user.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
program=$(realpath "$1")
shift

user=
if [[ $(id -u) -eq 0 ]]; then
  user=korvalen-kwin
  if ! id "$user" >/dev/null 2>&1; then
    useradd --system --no-create-home --home-dir /nonexistent --shell /usr/sbin/nologin "$user" 2>/dev/null ||
      id "$user" >/dev/null  # another run made it meanwhile
  fi
fi

# XWayland, run as KWin's user, puts its socket here; as root the folder is made as X servers expect.
if [[ -n $user && ! -d /tmp/.X11-unix ]]; then
  install -d -m 1777 -o root /tmp/.X11-unix
fi

runtime=$(mktemp -d "${TMPDIR:-/tmp}/korvalen-kwin.XXXXXX")
kwin_pid=
cleanup() {
  if [[ -n $kwin_pid ]]; then
    kill "$kwin_pid" 2>/dev/null || true
    wait "$kwin_pid" 2>/dev/null || true
  fi
  rm -rf "$runtime"
}
trap cleanup EXIT

mkdir -p "$runtime/share/applications"
sed "s|^Exec=.*|Exec=$program|" "$here/../../../packaging/org.korvalen.Korvalen.desktop" \
  >"$runtime/share/applications/org.korvalen.Korvalen.desktop"
# A copy carries no file capabilities: the package's binary has some, and where the container's
# bounding set lacks them the kernel refuses to start it.
cp /usr/bin/kwin_wayland "$runtime/kwin_wayland"

run_as=()
if [[ -n $user ]]; then
  chown -R "$user" "$runtime"
  run_as=(setpriv --reuid="$user" --regid="$user" --clear-groups --)
fi
chmod 0700 "$runtime"

(cd "$runtime" && exec "${run_as[@]}" env -i PATH=/usr/bin:/bin HOME="$runtime" XDG_RUNTIME_DIR="$runtime" \
  XDG_DATA_DIRS="$runtime/share:/usr/share" "$runtime/kwin_wayland" --virtual --no-lockscreen \
  --no-global-shortcuts --no-kactivities --xwayland --socket wayland-kde /usr/bin/printenv \
  >"$runtime/kwin.log" 2>&1) &
kwin_pid=$!

# Ready once the socket is there and XWayland too: KWin then starts the program given to it, which
# prints the session's environment into KWin's log (a few seconds; a minute at most on a busy machine).
display=
for _ in $(seq 600); do
  display=$(sed -n 's/^DISPLAY=//p' "$runtime/kwin.log" | head -n 1)
  [[ -S $runtime/wayland-kde && -n $display ]] && break
  if ! kill -0 "$kwin_pid" 2>/dev/null; then
    echo "KWin did not start:" >&2
    cat "$runtime/kwin.log" >&2
    exit 1
  fi
  sleep 0.1
done
if [[ ! -S $runtime/wayland-kde || -z $display ]]; then
  echo "KWin made no socket or no XWayland:" >&2
  cat "$runtime/kwin.log" >&2
  exit 1
fi

status=0
WAYLAND_DISPLAY="$runtime/wayland-kde" DISPLAY="$display" "${run_as[@]}" "$program" "$@" || status=$?
if ((status != 0)); then
  echo "--- KWin's log" >&2
  tail -n 30 "$runtime/kwin.log" >&2
fi
exit "$status"
