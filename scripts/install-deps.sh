#!/usr/bin/env bash
# Installs every Debian package the build, the tests, the benchmarks and the
# fuzz targets need. Idempotent: asks apt only for what is missing and runs
# "apt-get update" only when something is.
set -euo pipefail

PACKAGES=(
  # toolchain
  build-essential cmake ninja-build ccache pkg-config git
  clang-14 libclang-rt-14-dev
  # libraries
  libglm-dev nlohmann-json3-dev libjansson-dev libeigen3-dev libassimp-dev
  libcereal-dev libpcl-dev libopencv-dev libstb-dev libfreetype-dev
  libcegui-mk2-dev libglfw3-dev libglbinding-dev libglew-dev
  libboost-dev libboost-serialization-dev libboost-system-dev
  libboost-thread-dev libboost-filesystem-dev libboost-date-time-dev
  libjsoncpp-dev libgtest-dev libgmock-dev libbenchmark-dev
  # tests, fuzzing, benchmarks
  xvfb xauth libgl1-mesa-dri mesa-utils zenity xdotool x11-utils openbox
  python3 python3-open3d python3-numpy python3-matplotlib python3-pil
  assimp-utils openexr imagemagick jq glslang-tools
  libnanoflann-dev libspdlog-dev libboost-graph-dev
  # GUI assets: the scheme's fonts and the schema checks
  fonts-dejavu-core fonts-dejavu-extra libxml2-utils
  # GUI input and content-scale tests: xrdb
  x11-xserver-utils
  # text tests: FreeType itself renders the expected glyph images
  python3-freetype
  # framework tests: XDND and WM_DELETE_WINDOW from another X client, GL calls
  # counted from outside, a stepped wall clock
  python3-xlib apitrace faketime
)

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  echo "install-deps: all ${#PACKAGES[@]} packages present"
  exit 0
fi

SUDO=()
if [ "$(id -u)" -ne 0 ]; then
  if command -v sudo >/dev/null 2>&1; then
    SUDO=(sudo)
  else
    echo "install-deps: missing packages and neither root nor sudo: ${missing[*]}" >&2
    exit 1
  fi
fi

echo "install-deps: installing ${#missing[@]} packages: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
"${SUDO[@]}" apt-get update -q
"${SUDO[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "${missing[@]}"
