#!/bin/sh
# Compiles every driver source for the 16-bit real-mode target (compile only),
# with and without the 16-bit build's own definitions, includes taken from the
# project's root as in the build.
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
status=0
count=0
for f in $(find "$root/driver" -name '*.cpp' | sort); do
  for defs in "" "-DVGA13_REAL16"; do
    count=$((count + 1))
    if ! clang++ --target=i386-unknown-none -m16 -ffreestanding -fno-exceptions -fno-rtti \
        -std=c++20 -Wall -Werror -I"$root" $defs -c "$f" -o "$out/x.o"; then
      echo "FAILED: $f $defs"
      status=1
    fi
  done
done
if [ $status -eq 0 ]; then echo "16-bit compile check: $count compiles passed"; fi
exit $status
