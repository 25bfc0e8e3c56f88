#!/bin/sh
# The example program's options, then the program in a real X window.
# Every bad option value is refused with a usage message and status 64
# before anything runs. Then a few frames under Xvfb, after which it must
# quit by itself with status 0. The window part skips (77) when Xvfb is not
# installed.
set -eu
bounce=$1

# A bad value, the message that must name it.
while IFS='|' read -r args says; do
  status=0
  # Word splitting of $args is meant; timeout: an accepted value may mean
  # frames for ever.
  # shellcheck disable=SC2086
  err=$(timeout 10 "$bounce" $args 2>&1 >/dev/null) || status=$?
  [ "$status" = 64 ] || { echo "bounce $args: status $status, not 64"; exit 1; }
  case $err in
    "bounce: $says"*"usage: bounce"*) ;;
    *) echo "bounce $args: '$err' does not say '$says' with the usage"; exit 1 ;;
  esac
done <<'CASES'
--headless --frames 5junk|--frames: '5junk' is not a number of frames
--frames abc|--frames: 'abc' is not a number of frames
--headless --frames 99999999999999999999|--frames: '99999999999999999999' is not a number of frames
--headless --frames 0|--frames: '0' is not a number of frames
--headless --frames -1|--frames: '-1' is not a number of frames
--headless --frames 3 --scale 4294967297|--scale: '4294967297' is not 1..16
--headless --frames 3 --scale 0|--scale: '0' is not 1..16
--headless --frames 3 --cpu 386|--cpu: '386' is not native or real16
--headless --frames 3 --fast|unknown option '--fast'
--headless|--headless needs --frames N
--headless --frames|--frames needs a value
CASES

command -v xvfb-run >/dev/null 2>&1 || { echo "xvfb-run not installed: skipped"; exit 77; }
# SDL's software renderer: Xvfb has no GPU, and Mesa's GL driver, which SDL
# would otherwise load and unload, leaves allocations a sanitizer build
# reports as leaks.
out=$(SDL_RENDER_DRIVER=software SDL_FRAMEBUFFER_ACCELERATION=0 xvfb-run -a -s "-screen 0 1024x768x24 -noreset" "$bounce" --frames 20 --scale 2)
echo "$out"
case "$out" in *"20 frames"*) ;; *) echo "bounce did not draw its 20 frames"; exit 1 ;; esac
