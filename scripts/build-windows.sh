#!/usr/bin/env bash
# Installs what the Windows cross-build needs when it is missing, configures build/windows with the
# MinGW-w64 toolchain and builds build/windows/korvalen.exe (test3.mpg beside it) and the test
# executables. With --configure-only it stops after configuring (the lint reads its compile commands).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bash "$root/scripts/install-deps.sh" windows-build

build="$root/build/windows"
launcher=()
export CCACHE_BASEDIR="$root" CCACHE_NOHASHDIR=true
if command -v ccache >/dev/null; then
  launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
fi
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$root/cmake/MinGW-w64.cmake" \
  -DCMAKE_BUILD_TYPE=Release -DKORVALEN_WERROR=ON "${launcher[@]}" >/dev/null
[[ "${1:-}" == --configure-only ]] && exit 0
cmake --build "$build" -j "$(nproc)"
echo "Built $build/korvalen.exe (test3.mpg beside it) and the test executables (scripts/test-windows.sh runs them)."
