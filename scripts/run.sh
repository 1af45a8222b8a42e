#!/usr/bin/env bash
# Installs what is missing, builds Korvalen in Release and starts it.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bash "$root/scripts/install-deps.sh"
cmake -S "$root" -B "$root/build/release" -G Ninja -DCMAKE_BUILD_TYPE=Release -DKORVALEN_BUILD_TESTS=OFF >/dev/null
cmake --build "$root/build/release" --target korvalen
if [[ -z "${DISPLAY:-}" && -z "${WAYLAND_DISPLAY:-}" ]]; then
  echo "No display found: starting Korvalen on a virtual one (Xvfb)." >&2
  exec xvfb-run -a -s "-screen 0 1280x1024x24" "$root/build/release/src/korvalen" "$@"
fi
exec "$root/build/release/src/korvalen" "$@"
