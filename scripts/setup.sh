#!/bin/sh
# Installs the Debian packages that building and testing vga13 need, if any
# are missing. Usage: scripts/setup.sh [--tests]
set -eu
# imagemagick and dosbox: the README's walk-throughs draw art with convert
# and run the DOS programs in DOSBox; python3-venv, -setuptools, -wheel: its
# Python quick start installs the package into a venv.
packages="cmake ninja-build g++ pkg-config libpng-dev zlib1g-dev clang lld nasm libunicorn-dev libcapstone-dev console-setup-linux\
  libcli11-dev libsdl2-dev libgif-dev imagemagick dosbox python3 python3-venv python3-setuptools python3-wheel"
if [ "${1:-}" = "--tests" ]; then
  # libclang-rt-14-dev: libFuzzer and the sanitizers for scripts/fuzz.sh (clang only
  # recommends it, and apt may be set to skip recommendations). liballegro4-dev:
  # a library bench/peers.sh times the same drawing in. python3-pip: the
  # Python package's install test; python3-numpy: its pages as arrays. man-db: the manual page's test reads it with man.
  # otf2bdf and fonts-dejavu-core, pcf2bdf and xfonts-base: TrueType and X11
  # fonts made BDF for the font tests.
  packages="$packages googletest libgtest-dev libbenchmark-dev liballegro4-dev xvfb xauth xdotool x11-apps libclang-rt-14-dev python3 clang-format clang-tidy shellcheck man-db"
  packages="$packages python3-pip python3-numpy"
  packages="$packages otf2bdf fonts-dejavu-core pcf2bdf xfonts-base"
  # netpbm and python3-pil: independent writers and readers of the images
  # the image readers are compared on.
  packages="$packages netpbm python3-pil"
  # libsimde-dev: a model of the avx512 level's instructions, for CPUs
  # without them.
  packages="$packages libsimde-dev"
  # emscripten and chromium: the WebAssembly build and the playground's
  # tests in a headless browser (scripts/web.sh).
  packages="$packages emscripten chromium"
fi
missing=""
for p in $packages; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing="$missing $p"
  fi
done
if [ -n "$missing" ]; then
  echo "installing:$missing"
  sudo=""
  if [ "$(id -u)" != 0 ]; then sudo="sudo"; fi
  export DEBIAN_FRONTEND=noninteractive
  $sudo apt-get update -qq
  # shellcheck disable=SC2086
  $sudo apt-get install -y -qq $missing >/dev/null
fi
