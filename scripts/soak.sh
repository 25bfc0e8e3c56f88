#!/bin/sh
# Runs N operations of the random soak on every CPU in lockstep (the native
# CPU at every instruction-set level this machine has and, unless
# --native-only, the emulated CPU running the driver file as a 386 in strict
# mode and as an 8086, and running the 16-bit build of the C++ driver,
# vga13_cpp16.drv, as a 386 in strict mode), prints
# each CPU's CRC-32, and names the first operation whose answer, pages or DAC
# differ between CPUs.
# Usage: scripts/soak.sh N [--native-only] [--seed S]
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
[ $# -ge 1 ] || { echo "usage: scripts/soak.sh N [--native-only] [--seed S]" >&2; exit 2; }
"$root/scripts/setup.sh"
if [ ! -f "$root/build/build.ninja" ]; then
  cmake -S "$root" -B "$root/build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
fi
ninja -C "$root/build" vga13 driver_cpp16 >/dev/null
for arg in "$@"; do
  [ "$arg" = --native-only ] && exec "$root/build/vga13" soak "$@" --compare
done
exec "$root/build/vga13" soak "$@" --compare --extra-driver "$root/build/vga13_cpp16.drv"
