#!/usr/bin/env bash
# Runs a test program under its own headless KWin (a virtual output, no lock screen, a runtime
# folder of its own), then stops KWin.
#   run-under-kwin.sh PROGRAM [ARGS...]
# KWin lists its windows only to programs whose desktop entry declares the interface; it knows a
# program by its executable, so the package's entry, with the program as its Exec, is put where
# this KWin looks, and the program runs as KWin's user (KWin cannot see the executable of another
# user's process). A root caller runs both as the unprivileged user korvalen-kwin, made once.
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
  --no-global-shortcuts --no-kactivities --socket wayland-kde >"$runtime/kwin.log" 2>&1) &
kwin_pid=$!

# Ready once the socket is there (a second or two; a minute at most on a busy machine).
for _ in $(seq 600); do
  [[ -S $runtime/wayland-kde ]] && break
  if ! kill -0 "$kwin_pid" 2>/dev/null; then
    echo "KWin did not start:" >&2
    cat "$runtime/kwin.log" >&2
    exit 1
  fi
  sleep 0.1
done
if [[ ! -S $runtime/wayland-kde ]]; then
  echo "KWin made no socket:" >&2
  cat "$runtime/kwin.log" >&2
  exit 1
fi

status=0
WAYLAND_DISPLAY="$runtime/wayland-kde" "${run_as[@]}" "$program" "$@" || status=$?
if ((status != 0)); then
  echo "--- KWin's log" >&2
  tail -n 30 "$runtime/kwin.log" >&2
fi
exit "$status"
