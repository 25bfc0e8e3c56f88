#!/bin/sh
# Every symbol a shared library exports starts with vga13_, and the C
# interface is among them. Usage: tests/exports_test.sh NM LIBRARY
set -eu
[ $# -eq 2 ] || { echo "usage: $0 NM LIBRARY" >&2; exit 2; }
nm=$1 lib=$2
symbols=$("$nm" -D --defined-only "$lib" | awk '{print $NF}')
for want in vga13_create vga13_destroy vga13_last_error vga13_call; do
  echo "$symbols" | grep -qx "$want" || { echo "exports_test: $lib does not export $want" >&2; exit 1; }
done
others=$(echo "$symbols" | grep -v '^vga13_' || true)
if [ -n "$others" ]; then
  echo "exports_test: $lib exports symbols outside its interface:" >&2
  echo "$others" >&2
  exit 1
fi
echo "exports_test: $(echo "$symbols" | wc -l) symbols, all vga13_*"
