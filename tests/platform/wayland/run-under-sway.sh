#!/usr/bin/env bash
# Runs a test program under its own headless sway (no outputs but a virtual one, no input devices,
# a runtime folder of its own, XWayland on), then stops sway.
#   run-under-sway.sh PROGRAM [ARGS...]
# The program finds the compositor through WAYLAND_DISPLAY (the socket's full path) and its IPC
# through SWAYSOCK. sway refuses to run as root: a root caller runs it as the unprivileged user
# korvalen-sway, made once; root reaches the sockets of any user.
set -euo pipefail

user=
if [[ $(id -u) -eq 0 ]]; then
  user=korvalen-sway
  if ! id "$user" >/dev/null 2>&1; then
    useradd --system --no-create-home --home-dir /nonexistent --shell /usr/sbin/nologin "$user" 2>/dev/null ||
      id "$user" >/dev/null  # another run made it meanwhile
  fi
fi

# XWayland, run as sway's user, puts its socket here; as root the folder is made as X servers expect.
if [[ -n $user && ! -d /tmp/.X11-unix ]]; then
  install -d -m 1777 -o root /tmp/.X11-unix
fi

runtime=$(mktemp -d "${TMPDIR:-/tmp}/korvalen-sway.XXXXXX")
sway_pid=
cleanup() {
  if [[ -n $sway_pid ]]; then
    kill "$sway_pid" 2>/dev/null || true
    wait "$sway_pid" 2>/dev/null || true
  fi
  rm -rf "$runtime"
}
trap cleanup EXIT

# Nothing but XWayland and a fixed output; the default config would start a bar and bind keys.
cat >"$runtime/config" <<'CONFIG'
xwayland enable
output HEADLESS-1 resolution 1280x1024
focus_on_window_activation focus
CONFIG
chmod 0644 "$runtime/config"
# The runtime folder belongs to sway's user, who alone may write there (it holds the sockets).
run_as=()
if [[ -n $user ]]; then
  chown "$user" "$runtime"
  run_as=(setpriv --reuid="$user" --regid="$user" --clear-groups --)
fi
chmod 0711 "$runtime"

(cd "$runtime" && exec "${run_as[@]}" env -i PATH=/usr/bin:/bin HOME="$runtime" XDG_RUNTIME_DIR="$runtime" \
  WLR_BACKENDS=headless WLR_LIBINPUT_NO_DEVICES=1 WLR_RENDERER=pixman sway -c "$runtime/config" \
  >"$runtime/sway.log" 2>&1) &
sway_pid=$!

# Ready once both sockets are there (a few hundred milliseconds; a minute at most on a busy machine).
for _ in $(seq 600); do
  ipc=$(compgen -G "$runtime/sway-ipc.*.sock" || true)
  [[ -S $runtime/wayland-1 && -n $ipc ]] && break
  if ! kill -0 "$sway_pid" 2>/dev/null; then
    echo "sway did not start:" >&2
    cat "$runtime/sway.log" >&2
    exit 1
  fi
  sleep 0.1
done
if [[ ! -S $runtime/wayland-1 || -z ${ipc:-} ]]; then
  echo "sway made no sockets:" >&2
  cat "$runtime/sway.log" >&2
  exit 1
fi

status=0
WAYLAND_DISPLAY="$runtime/wayland-1" SWAYSOCK="$ipc" "$@" || status=$?
if ((status != 0)); then
  echo "--- sway's log" >&2
  tail -n 30 "$runtime/sway.log" >&2
fi
exit "$status"
