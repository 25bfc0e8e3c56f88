#!/bin/sh
# Sets up, builds the vga13 tool and renders the demo scene to out/demo.png.
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/setup.sh"
cmake -S "$root" -B "$root/build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DVGA13_TESTS=OFF -DVGA13_BENCH=OFF >/dev/null
ninja -C "$root/build" vga13
mkdir -p "$root/out"
"$root/build/vga13" demo "$root/out/demo.png"
