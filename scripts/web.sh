#!/bin/sh
# Builds the WebAssembly library and the JavaScript package (web/), or
# serves the playground, or runs the package's tests.
# Usage: scripts/web.sh [build | serve [PORT] | test | measure]
#   build  the native folder's driver file (build/, configured if need be),
#          then build-web/ with Debian's emscripten: web/dist/vga13-wasm.mjs
#          and .wasm, and the package's tables checked against the C
#          interface and the entry list
#   serve  build, then serve web/ on 127.0.0.1 (default port 8013): the
#          playground is at /playground/
#   test   build, then the node tests and the Chromium tests
#   measure build, then print docs/web.md's figures (web/bench/measure.mjs)
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
what=${1:-build}
for tool in emcmake emcc node; do
  command -v "$tool" >/dev/null || { echo "web.sh: $tool is missing (scripts/setup.sh --tests installs it)" >&2; exit 69; }
done
# Debian's emscripten finds its node modules (acorn) through NODE_PATH, and
# its packaged cache is read-only: a copy of it in the build folder takes
# the libraries built for wasm exceptions on the first link.
export NODE_PATH="${NODE_PATH:+$NODE_PATH:}/usr/share/nodejs"
export EM_CACHE="$root/build-web/em-cache"
if [ ! -d "$EM_CACHE" ]; then
  mkdir -p "$root/build-web"
  cp -r /usr/share/emscripten/cache "$EM_CACHE.tmp"
  mv "$EM_CACHE.tmp" "$EM_CACHE"
fi

build() {
  python=""
  if [ -x /usr/bin/python3 ]; then python="-DPython3_EXECUTABLE=/usr/bin/python3"; fi
  if [ ! -f "$root/build/build.ninja" ]; then
    # shellcheck disable=SC2086
    cmake -S "$root" -B "$root/build" -G Ninja -DCMAKE_BUILD_TYPE=Release $python >/dev/null
  fi
  ninja -C "$root/build" -j4 driver_file.cpp vga13 vga13_scene_script >/dev/null
  emcmake cmake -S "$root" -B "$root/build-web" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DVGA13_NATIVE_BUILD="$root/build" >/dev/null
  ninja -C "$root/build-web" -j4
  # The files the playground's walk-through loads, made as the manual makes
  # them, and the demo scene's script.
  files="$root/web/playground/files"
  mkdir -p "$files"
  if [ ! -f "$files/ball.spr" ] || [ ! -f "$files/small.fnt" ]; then
    convert -size 32x32 xc:none -fill red -draw "circle 16,16 16,2" "$files/ball.png"
    "$root/build/vga13" sprite encode "$files/ball.png" "$files/ball.spr" --run --map >/dev/null
    "$root/build/vga13" font /usr/share/consolefonts/Lat15-VGA8.psf.gz "$files/small.fnt" >/dev/null
    rm -f "$files/ball.png"
  fi
  # The demo scene as a script.
  "$root/build/vga13_scene_script" "$files/demo.vs"
  python3 "$root/web/gen_tables.py" "$root" --check
}

case $what in
  build) build ;;
  serve)
    build
    port=${2:-8013}
    echo "the playground: http://127.0.0.1:$port/playground/"
    exec python3 -m http.server --bind 127.0.0.1 --directory "$root/web" "$port"
    ;;
  test)
    build
    cd "$root/web"
    VGA13_COMMAND="$root/build/vga13" node --test test/*.test.mjs
    ;;
  measure)
    build
    node "$root/web/bench/measure.mjs"
    ;;
  *)
    echo "usage: $0 [build | serve [PORT] | test | measure]" >&2
    exit 64
    ;;
esac
