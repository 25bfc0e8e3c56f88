#!/bin/sh
# Installs the Debian packages that building and testing vga13 need, if any
# are missing. Usage: scripts/setup.sh [--tests]
set -eu
packages="cmake ninja-build g++ pkg-config libpng-dev zlib1g-dev clang lld nasm libunicorn-dev libcapstone-dev console-setup-linux\
  libcli11-dev libsdl2-dev libgif-dev"
if [ "${1:-}" = "--tests" ]; then
  # libclang-rt-14-dev: libFuzzer and the sanitizers for scripts/fuzz.sh (clang only
  # recommends it, and apt may be set to skip recommendations). liballegro4-dev:
  # a library bench/peers.sh times the same drawing in.
  packages="$packages googletest libgtest-dev libbenchmark-dev liballegro4-dev dosbox xvfb xauth xdotool x11-apps imagemagick netpbm python3-pil libclang-rt-14-dev python3 clang-format clang-tidy shellcheck"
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
