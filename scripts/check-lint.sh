#!/usr/bin/env bash
# Runs clang-tidy (.clang-tidy) over every C++ source the test command builds and fails on a finding.
# The GCC build's compile database carries flags clang does not know, so the sources are configured
# once more with clang, only for their compile commands (nothing is compiled). The fuzz targets are
# linted from the fuzz build, which is clang already.
# The Windows-only sources (src/platform/win32, src/ui/win32, src/hosts/win32 and their tests) are linted from the
# MinGW build's compile commands, parsed by clang for the MinGW target (scripts/windows-lint-database.py).
# Window messages carry handles and pointers in integers by design, so there alone integer-to-pointer
# casts are not findings.
# A file found clean is not linted again until what decides its result changes (scripts/tidy-cached.py
# keeps the results under ~/.cache/korvalen-tidy).
#   bash scripts/check-lint.sh [FILE-REGEX]    # e.g. 'integrity/' to lint a part
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
jobs=$(nproc)
only=${1:-}

lint="$root/build/lint"
CC=clang CXX=clang++ cmake -S "$root" -B "$lint" -G Ninja -DCMAKE_BUILD_TYPE=Debug \
  -DCMAKE_EXPORT_COMPILE_COMMANDS=ON >/dev/null
# Sources that include generated protocol headers need those made (nothing is compiled).
ninja -C "$lint" korvalen_wayland_protocols korvalen_wayland_test_protocols >/dev/null
fuzz="$root/build/fuzz-lint"
CC=clang CXX=clang++ cmake -S "$root" -B "$fuzz" -G Ninja -DCMAKE_BUILD_TYPE=Debug \
  -DKORVALEN_FUZZ_ONLY=ON -DCMAKE_EXPORT_COMPILE_COMMANDS=ON >/dev/null

status=0
run() {  # database folder, file regex
  local regex=$2
  [[ -n $only ]] && regex="$regex.*($only)"
  python3 "$root/scripts/tidy-cached.py" "$1" "$regex" ${checks:+--checks="$checks"} --jobs="$jobs" || status=1
}
run "$lint" "^$root/(src|tests|bench)/(?!fuzz/)"
run "$fuzz" "^$root/tests/fuzz/"

bash "$root/scripts/build-windows.sh" --configure-only >/dev/null
windows="$root/build/lint-windows"
python3 "$root/scripts/windows-lint-database.py" "$root/build/windows/compile_commands.json" "$windows"
checks=-performance-no-int-to-ptr run "$windows" "^$root/(src|tests)/(platform|ui|hosts)/win32/"
exit "$status"
