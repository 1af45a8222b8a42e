#!/usr/bin/env bash
# Fails when a C++ file under src/, tests/ or bench/ differs from what .clang-format makes of it.
# `bash scripts/check-format.sh --fix` rewrites the files instead.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
mapfile -t files < <(git ls-files -- 'src/*' 'tests/*' 'bench/*' | grep -E '\.(cpp|h)$')
if [[ ${1:-} == --fix ]]; then
  clang-format -i "${files[@]}"
else
  clang-format --dry-run --Werror "${files[@]}"
fi
