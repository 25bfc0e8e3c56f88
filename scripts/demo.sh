#!/bin/sh
# Sets up, builds everything the README then uses (the vga13 tool, the
# driver file and the DOS programs, the C interface, the examples, the
# manual page) and renders the demo scene to out/demo.png.
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/setup.sh"
cmake -S "$root" -B "$root/build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DVGA13_TESTS=OFF -DVGA13_BENCH=OFF >/dev/null
ninja -C "$root/build"
mkdir -p "$root/out"
"$root/build/vga13" demo "$root/out/demo.png"
