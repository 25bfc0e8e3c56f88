#!/bin/sh
# Sets up, builds and runs every test.
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/setup.sh" --tests
cmake -S "$root" -B "$root/build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
ninja -C "$root/build"
(cd "$root/build" && ctest --output-on-failure -j2)
"$root/scripts/dos-check.sh"
