#!/usr/bin/env bash
# Draws the program's icon (a green shield with a check mark on black) into assets/korvalen.png.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
convert -size 64x64 xc:none \
  -fill '#101010' -stroke '#00C000' -strokewidth 3 \
  -draw "path 'M 32,4 L 56,12 L 56,30 C 56,46 44,56 32,61 C 20,56 8,46 8,30 L 8,12 Z'" \
  -fill none -stroke '#00E000' -strokewidth 6 -draw "polyline 20,32 29,42 45,22" \
  "PNG32:$root/assets/korvalen.png"
