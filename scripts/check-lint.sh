#!/usr/bin/env bash
# Runs clang-tidy (.clang-tidy) over every C++ source the test command builds and fails on a finding.
# The GCC build's compile database carries flags clang does not know, so the sources are configured
# once more with clang, only for their compile commands (nothing is compiled). The fuzz targets are
# linted from the fuzz build, which is clang already.
# The Windows-only sources (src/platform/win32, src/ui/win32 and their tests) are not linted here: they
# need a clang database for the MinGW target. The Windows build compiles them with the same
# warnings and -Werror.
#   bash scripts/check-lint.sh [FILE-REGEX]    # e.g. 'src/integrity/' to lint a part
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
jobs=$(nproc)
only=${1:-}

lint="$root/build/lint"
CC=clang CXX=clang++ cmake -S "$root" -B "$lint" -G Ninja -DCMAKE_BUILD_TYPE=Debug \
  -DCMAKE_EXPORT_COMPILE_COMMANDS=ON >/dev/null
fuzz="$root/build/fuzz-lint"
CC=clang CXX=clang++ cmake -S "$root" -B "$fuzz" -G Ninja -DCMAKE_BUILD_TYPE=Debug \
  -DKORVALEN_FUZZ_ONLY=ON -DCMAKE_EXPORT_COMPILE_COMMANDS=ON >/dev/null

status=0
run() {  # database folder, file regex
  local regex=$2
  [[ -n $only ]] && regex="$regex.*($only)"
  run-clang-tidy -j "$jobs" -quiet -p "$1" "$regex" >"$1/clang-tidy.log" 2>&1 || status=1
  # Keep the findings, not the progress lines of every file that passed.
  sed "s/\x1b\[[0-9;]*m//g" "$1/clang-tidy.log" | grep -vE "^(clang-tidy-|[0-9]+ warnings?( and [0-9]+ errors?)? generated|Suppressed|Use -header-filter|Running clang-tidy)" || true
}
run "$lint" "^$root/(src|tests|bench)/(?!fuzz/)"
run "$fuzz" "^$root/tests/fuzz/"
exit "$status"
