#!/usr/bin/env bash
# Installs the Debian 12 packages Korvalen needs, only those that are missing, without questions.
#   install-deps.sh run            what building in Release and running need (the run command)
#   install-deps.sh test           that and what the tests, fuzzing and benchmarks need (the default)
#   install-deps.sh windows-build  only what the Windows cross-build needs (scripts/build-windows.sh)
set -euo pipefail

mode=${1:-test}
case "$mode" in
  run | test | windows-build) ;;
  *) echo "usage: $0 [run|test|windows-build]" >&2; exit 2 ;;
esac

# The Windows build: the MinGW-w64 cross compiler (posix threads), GoogleTest's source and the
# header-only JSON library, which serves the cross build from Debian's include folder too.
windows_build=(g++-mingw-w64-x86-64-posix googletest cmake ninja-build nlohmann-json3-dev)

packages=(
  # toolchain
  g++ cmake ninja-build pkg-config
  # user interface, media, X11
  qt6-base-dev qt6-multimedia-dev libqt6multimedia6 libx11-dev libxres-dev
  libavformat-dev libavcodec-dev libswscale-dev libswresample-dev libavutil-dev
  fonts-dejavu-core fonts-liberation
  # the desktop service of Wayland compositors: the client library, the protocol code generator and
  # KDE Plasma's protocol descriptions
  libwayland-dev libwayland-bin plasma-wayland-protocols
  # the XML parser of scheduled tasks' files
  libpugixml-dev
  # reading a saved JSON report back (header-only)
  nlohmann-json3-dev
)
if [[ "$mode" == test ]]; then
  packages+=(
    # sanitizers, fuzzing, layout and lint
    clang libclang-rt-14-dev clang-format clang-tidy git ccache
    # tests and benchmarks
    libgtest-dev libgmock-dev googletest libbenchmark-dev zlib1g-dev libisal-dev ffmpeg python3
    # a display for tests and screenshots
    xvfb xauth xdotool x11-utils x11-apps imagemagick openbox wmctrl x11-xserver-utils xclip
    # a headless Wayland compositor with XWayland for the Wayland desktop's tests, and the
    # shell protocol their test window speaks
    sway xwayland wayland-protocols
    # KDE Plasma's compositor, run headless for the same tests over its window-management protocol
    kwin-wayland
    # a platform theme that sets a desktop-wide font, which the windows must not take
    qt6ct
    # the install and the .deb: validators, the package's dependencies, the man page
    desktop-file-utils appstream dpkg-dev man-db lintian
    # binary registry hives for tests and benchmarks (hivexregedit), and the library the binary
    # hive benchmark times beside the program's own reader
    libwin-hivex-perl libhivex-dev
    # the Windows build and its tests under Wine (64-bit only: no i386 packages), with the
    # GStreamer plugins Wine's media device opens MPEG files through
    "${windows_build[@]}" wine wine64
    gstreamer1.0-plugins-base gstreamer1.0-plugins-good gstreamer1.0-plugins-bad gstreamer1.0-libav
  )
fi
if [[ "$mode" == windows-build ]]; then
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
