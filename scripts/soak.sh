#!/bin/sh
# Runs N operations of the random soak on every CPU in lockstep (the native
# CPU at every instruction-set level this machine has and, unless
# --native-only, the emulated CPU in strict mode running the built-in driver
# file, and running the 8086 driver file as an 8086 and as a 386), prints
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
ninja -C "$root/build" vga13 driver86 >/dev/null
for arg in "$@"; do
  [ "$arg" = --native-only ] && exec "$root/build/vga13" soak "$@" --compare
done
exec "$root/build/vga13" soak "$@" --compare --driver86 "$root/build/vga13_86.drv"
