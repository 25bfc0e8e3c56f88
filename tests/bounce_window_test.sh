#!/bin/sh
# The example program in a real X window: a few frames under Xvfb, then it
# must quit by itself with status 0. Skips (77) when Xvfb is not installed.
set -eu
bounce=$1
command -v xvfb-run >/dev/null 2>&1 || { echo "xvfb-run not installed: skipped"; exit 77; }
# SDL's software renderer: Xvfb has no GPU, and Mesa's GL driver, which SDL
# would otherwise load and unload, leaves allocations a sanitizer build
# reports as leaks.
out=$(SDL_RENDER_DRIVER=software SDL_FRAMEBUFFER_ACCELERATION=0 xvfb-run -a -s "-screen 0 1024x768x24 -noreset" "$bounce" --frames 20 --scale 2)
echo "$out"
case "$out" in *"20 frames"*) ;; *) echo "bounce did not draw its 20 frames"; exit 1 ;; esac
