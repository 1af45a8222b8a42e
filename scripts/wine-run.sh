#!/usr/bin/env bash
# Runs a Windows executable under Wine: the Windows build's test runner. The prefix, display and
# debug channels come from the caller (scripts/test-windows.sh makes a fresh prefix per run);
# without a prefix, one in the build folder is made once and reused.
set -euo pipefail
if [[ -z "${WINEPREFIX:-}" ]]; then
  WINEPREFIX="$(cd "$(dirname "$0")/.." && pwd)/build/windows/wineprefix"
  export WINEPREFIX
  if [[ ! -f "$WINEPREFIX/system.reg" ]]; then
    mkdir -p "$WINEPREFIX"
    WINEDEBUG=-all wineboot -i >/dev/null 2>&1
  fi
fi
export WINEDEBUG="${WINEDEBUG:--all}"
exec wine "$@"
