#!/bin/sh
# The README's picture, docs/demo.png, is what `vga13 demo` draws now:
# the demo scene is drawn again and compared byte for byte (the PNG writer
# is deterministic). When the scene changes on purpose,
# `vga13 demo docs/demo.png` brings the picture up to date.
# Usage: readme_picture_test.sh VGA13 SOURCE_DIR
set -eu
vga13=$1
picture=$2/docs/demo.png
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
"$vga13" demo "$tmp/demo.png" >/dev/null
if ! cmp -s "$picture" "$tmp/demo.png"; then
  echo "docs/demo.png is not what 'vga13 demo' draws now; run: vga13 demo docs/demo.png" >&2
  exit 1
fi
echo "docs/demo.png: the demo scene as drawn now"
