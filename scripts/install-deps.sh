#!/usr/bin/env bash
# Installs the Debian 12 packages that building, running and testing Korvalen need, only those
# that are missing, without questions. `install-deps.sh windows-build` installs only what the
# Windows cross-build needs (scripts/build-windows.sh).
set -euo pipefail

# The Windows build: the MinGW-w64 cross compiler (posix threads) and GoogleTest's source.
windows_build=(g++-mingw-w64-x86-64-posix googletest cmake ninja-build)

packages=(
  # toolchain
  g++ clang libclang-rt-14-dev clang-format clang-tidy cmake ninja-build pkg-config git
  # tests and benchmarks
  libgtest-dev libgmock-dev googletest libbenchmark-dev zlib1g-dev libisal-dev
  # user interface, media, X11
  qt6-base-dev qt6-multimedia-dev libqt6multimedia6 libx11-dev libxres-dev
  libavformat-dev libavcodec-dev libswscale-dev libswresample-dev libavutil-dev ffmpeg
  fonts-dejavu-core fonts-liberation python3
  # a display for tests and screenshots
  xvfb xauth xdotool x11-utils x11-apps imagemagick openbox wmctrl x11-xserver-utils xclip
  # the Windows build and its tests under Wine (64-bit only: no i386 packages)
  "${windows_build[@]}" wine wine64
)
if [[ ${1:-} == windows-build ]]; then
  packages=("${windows_build[@]}")
fi

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if ((${#missing[@]} == 0)); then
  exit 0
fi

echo "Installing: ${missing[*]}"
sudo_cmd=()
if [[ $(id -u) -ne 0 ]]; then sudo_cmd=(sudo); fi
export DEBIAN_FRONTEND=noninteractive
"${sudo_cmd[@]}" apt-get update -qq
"${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
