#!/usr/bin/env bash
# Draws the program's icon (a green shield with a check mark on black) into assets/korvalen.png and
# the desktop's icon sizes into assets/icons/NxN/korvalen.png. assets/korvalen.svg is the same
# drawing, for the scalable icon.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
draw() {  # size, output
  local scale
  scale=$(awk "BEGIN { print $1 / 64 }")
  convert -size "$1x$1" xc:none \
    -fill '#101010' -stroke '#00C000' -strokewidth 3 \
    -draw "scale $scale,$scale path 'M 32,4 L 56,12 L 56,30 C 56,46 44,56 32,61 C 20,56 8,46 8,30 L 8,12 Z'" \
    -fill none -stroke '#00E000' -strokewidth 6 -draw "stroke-linejoin round stroke-linecap round scale $scale,$scale polyline 20,32 29,42 45,22" \
    "PNG32:$2"
}
draw 64 "$root/assets/korvalen.png"
for size in 16 24 32 48 64 128 256; do
  mkdir -p "$root/assets/icons/${size}x${size}"
  draw "$size" "$root/assets/icons/${size}x${size}/korvalen.png"
done
# The Windows program's icon: the sizes the shell and the title bar ask for, in one .ico.
convert "$root"/assets/icons/{16x16,24x24,32x32,48x48,256x256}/korvalen.png "$root/assets/korvalen.ico"
