#!/usr/bin/env bash
# Installs what is missing, makes the .deb from the Release build, builds Korvalen with
# AddressSanitizer and UndefinedBehaviorSanitizer,
# runs every test (X11 tests start their own Xvfb), then runs each fuzz target briefly.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
jobs=$(nproc)
bash "$root/scripts/install-deps.sh" test

# Builds go through ccache: a second run, or a fresh clone on the same machine, compiles only what
# changed. Paths under the clone are kept relative, so clones in other folders share the cache.
export CCACHE_BASEDIR="$root" CCACHE_NOHASHDIR=true
launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)

# The .deb is made from the Release build the run command uses, so after a run only the package is new.
release="$root/build/release"
cmake -S "$root" -B "$release" -G Ninja -DCMAKE_BUILD_TYPE=Release -DKORVALEN_BUILD_TESTS=OFF "${launcher[@]}" >/dev/null
cmake --build "$release" -j "$jobs" --target korvalen
rm -f "$release"/korvalen_*.deb
(cd "$release" && cpack -G DEB >/dev/null)

build="$root/build/test"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug "${launcher[@]}" \
  -DKORVALEN_SANITIZE=ON -DKORVALEN_WERROR=ON -DKORVALEN_DEB_DIR="$release" >/dev/null
cmake --build "$build" -j "$jobs"

export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:strict_string_checks=1"
export LSAN_OPTIONS="suppressions=$root/tests/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
export QT_QPA_PLATFORM=offscreen

# Fuzz targets need clang's libFuzzer; they build the core library and the parsers they feed, with
# FFmpeg for the media decoder's target alone.
fuzz="$root/build/fuzz"
CC=clang CXX=clang++ cmake -S "$root" -B "$fuzz" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "${launcher[@]}" \
  -DKORVALEN_FUZZ_ONLY=ON >/dev/null
cmake --build "$fuzz" -j "$jobs"

status=0
echo "Checking the layout of the C++ sources"
bash "$root/scripts/check-format.sh" || { echo "FAILED: layout differs (bash scripts/check-format.sh --fix)"; status=1; }
echo "Linting the C++ sources with clang-tidy"
bash "$root/scripts/check-lint.sh" || { echo "FAILED: clang-tidy findings above (bash scripts/check-lint.sh)"; status=1; }

(cd "$build" && ctest --output-on-failure -j "$jobs") || status=$?

# The Windows build: core and the Win32 platform cross-built with MinGW-w64, their tests under Wine.
windows_start=$(date +%s)
bash "$root/scripts/test-windows.sh" || { echo "FAILED: the Windows tests under Wine"; status=1; }
echo "The Windows stage took $(($(date +%s) - windows_start))s"

fuzz_seconds=${KORVALEN_FUZZ_SECONDS:-20}
for target in "$fuzz"/tests/fuzz/fuzz_*; do
  [[ -x "$target" ]] || continue
  name=$(basename "$target")
  corpus="$root/tests/fuzz/corpus/${name#fuzz_}"
  work=$(mktemp -d)
  [[ -d "$corpus" ]] && cp -r "$corpus"/. "$work"/
  echo "Fuzzing $name for ${fuzz_seconds}s"
  if ! "$target" -max_total_time="$fuzz_seconds" -rss_limit_mb=4096 -print_final_stats=0 \
       -artifact_prefix="$build/" "$work" >"$build/$name.log" 2>&1; then
    echo "FAILED: $name (log: $build/$name.log)"
    tail -n 40 "$build/$name.log"
    status=1
  fi
  rm -rf "$work"
done

exit "$status"
