#!/bin/sh
# vga13 view in a real X window (Xvfb): the window must show what `vga13 run`
# writes as PNG for the same script, doubled; follow the script when it is
# replaced on disk; keep the last picture and name SCRIPT:LINE in its title
# when the script breaks; turn to 4:3 on A; and end with status 0 on Q.
# Then a script that runs for many seconds on the emulated CPU: the window
# must open at once saying it runs, follow an edit made during the run, and
# end on Escape during a run.
# Skips (77) when Xvfb is not installed.
#   tests/view_test.sh VGA13
set -eu
vga13=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
command -v Xvfb >/dev/null 2>&1 || { echo "view_test: Xvfb is not installed: skipped"; exit 77; }
for tool in xdotool xwd convert compare identify; do
  command -v $tool >/dev/null 2>&1 || { echo "view_test: $tool is missing (scripts/setup.sh --tests)"; exit 1; }
done

tmp=$(mktemp -d "${TMPDIR:-/tmp}/vga13-view.XXXXXX")
xvfb=""
viewer=""
cleanup() {
  [ -z "$viewer" ] || kill "$viewer" 2>/dev/null || true
  [ -z "$xvfb" ] || kill "$xvfb" 2>/dev/null || true
  [ -z "$xvfb" ] || wait "$xvfb" 2>/dev/null || true
  rm -rf "$tmp"
}
trap cleanup EXIT
trap 'exit 1' INT TERM HUP
fail() {
  echo "view_test: $*"
  if [ -s "$tmp/err" ]; then sed 's/^/view_test: viewer: /' "$tmp/err"; fi
  exit 1
}

# Xvfb picks a free display and writes its number to fd 3. -noreset: by
# default the server resets when its last client leaves, and refuses
# connections meanwhile, so the viewer starting just after the readiness
# probe below would find no display.
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp -noreset 3>"$tmp/display" 2>"$tmp/xvfb.log" &
xvfb=$!
for _ in $(seq 50); do [ -s "$tmp/display" ] && break; sleep 0.1; done
[ -s "$tmp/display" ] || fail "Xvfb did not start: $(cat "$tmp/xvfb.log")"
DISPLAY=:$(tr -d '\n' < "$tmp/display")
export DISPLAY
# Clients wait until the server takes connections.
for _ in $(seq 50); do xdotool getdisplaygeometry >/dev/null 2>&1 && break; sleep 0.1; done
xdotool getdisplaygeometry >/dev/null 2>&1 || fail "Xvfb on $DISPLAY takes no connections"
export SDL_VIDEODRIVER=x11

cd "$tmp"
# Colours 1..3 set through the DAC, so the window must apply the palette.
cat > first.v13 <<'EOS'
poke 0xA000:3 63 21 0  10 40 63  33 33 12
call SetPalette 0xA000:0 1 3
call FillRect 10 10 150 90 1
call FillRect 120 60 300 180 2
call FillRect 40 120 80 190 3
call DrawLine 0 199 319 0 15
EOS
cat > second.v13 <<'EOS'
call FillRect 0 0 319 199 9
call FillRect 100 50 219 149 14
call DrawLine 0 0 319 199 4
EOS
printf 'call FillRect 0 0 319 199 1\nbogus 1 2 3\n' > broken.v13
# The expected pictures: `vga13 run` writes the page, doubled by ImageMagick.
for s in first second; do
  { cat $s.v13; echo "png 0 $s.png"; } > $s-run.v13
  "$vga13" run $s-run.v13 >/dev/null || fail "vga13 run $s-run.v13 failed"
  convert $s.png -scale 200% $s-expected.png
done

cp first.v13 view.v13
"$vga13" view --scale 2 --screenshot shot.png view.v13 >out 2>err &
viewer=$!

window=""
for _ in $(seq 50); do
  window=$(xdotool search --name '^vga13 view' 2>/dev/null | head -n 1) && [ -n "$window" ] && break
  kill -0 $viewer 2>/dev/null || fail "the viewer ended before its window appeared"
  sleep 0.1
done
[ -n "$window" ] || fail "no window appeared"

# Waits up to 5 s for the window to show $1 pixel for pixel.
differing=""
shows() {
  for _ in $(seq 25); do
    if xwd -id "$window" -silent > window.xwd 2>/dev/null && convert xwd:window.xwd window.png 2>/dev/null; then
      differing=$(compare -metric AE window.png "$1" null: 2>&1 || true)
      [ "$differing" = 0 ] && return 0
    fi
    sleep 0.2
  done
  return 1
}

shows first-expected.png || fail "the window does not show the script's page ($differing pixels differ)"

# An editor's save: a new file renamed over the script.
cp second.v13 view.v13.new && mv view.v13.new view.v13
shows second-expected.png || fail "the window did not follow the changed script ($differing pixels differ)"
# The viewer's own read-back of its window, taken after that picture.
for _ in $(seq 10); do
  [ "$(compare -metric AE shot.png second-expected.png null: 2>&1 || true)" = 0 ] && break
  sleep 0.2
done
[ "$(compare -metric AE shot.png second-expected.png null: 2>&1 || true)" = 0 ] ||
  fail "--screenshot did not write the window's pixels"

# A broken script: the error in the title and on stderr, the picture kept.
cp broken.v13 view.v13
title=""
for _ in $(seq 25); do
  title=$(xdotool getwindowname "$window")
  case $title in *"view.v13:2: unknown command 'bogus'"*) break ;; esac
  sleep 0.2
done
case $title in *"view.v13:2: unknown command 'bogus'"*) ;; *) fail "the title does not name the error: '$title'" ;; esac
grep -q "^vga13: view.v13:2: unknown command 'bogus'" err || fail "the error is not on stderr"
kill -0 $viewer 2>/dev/null || fail "the viewer ended at a script error"
shows second-expected.png || fail "the last good picture is not kept ($differing pixels differ)"

# A: 4:3, the window grows to 640x480.
# Keys go to the window under the pointer (no window manager).
xdotool mousemove 20 20 sleep 0.1 key a
for _ in $(seq 25); do
  xwd -id "$window" -silent > window.xwd 2>/dev/null &&
    [ "$(identify -format '%wx%h' xwd:window.xwd 2>/dev/null)" = 640x480 ] && break
  sleep 0.2
done
[ "$(identify -format '%wx%h' xwd:window.xwd)" = 640x480 ] || fail "A did not turn the window to 4:3 (640x480)"

xdotool key q
status=""
for _ in $(seq 50); do
  if ! kill -0 $viewer 2>/dev/null; then
    status=0
    wait $viewer || status=$?
    break
  fi
  sleep 0.1
done
viewer_pid=$viewer
viewer=""
[ -n "$status" ] || { kill $viewer_pid; fail "Q did not end the viewer"; }
[ "$status" = 0 ] || fail "the viewer ended with status $status after Q"

# Waits up to $1 tenths of a second for the viewer to end; its status in
# $status, empty when it still runs.
ends_within() {
  status=""
  for _ in $(seq "$1"); do
    if ! kill -0 $viewer 2>/dev/null; then
      status=0
      wait $viewer || status=$?
      viewer=""
      return 0
    fi
    sleep 0.1
  done
  return 1
}
# Waits up to 2 s for the window's title to match the pattern $1.
title_is() {
  for _ in $(seq 20); do
    title=$(xdotool getwindowname "$window" 2>/dev/null || true)
    # shellcheck disable=SC2254
    case $title in $1) return 0 ;; esac
    sleep 0.1
  done
  return 1
}

# About 15 s on the emulated CPU (2.5 ms a full-screen FillRect).
seq 6000 | sed 's/.*/call FillRect 0 0 319 199 7/' > slow.v13
cp slow.v13 long.v13
: > err
"$vga13" view --cpu real16 long.v13 >out 2>err &
viewer=$!
window=""
for _ in $(seq 20); do
  window=$(xdotool search --name '^vga13 view' 2>/dev/null | head -n 1) && [ -n "$window" ] && break
  kill -0 $viewer 2>/dev/null || fail "the viewer ended before its window appeared"
  sleep 0.1
done
[ -n "$window" ] || fail "no window within 2 s of starting a long run"
title_is '*running*' || fail "the title does not say the script is running: '$title'"
cp second.v13 long.v13.new && mv long.v13.new long.v13
shows second-expected.png || fail "an edit during a long run was not followed ($differing pixels differ)"
title_is '*drawn*' || fail "the title does not say the script was drawn: '$title'"
cp slow.v13 long.v13.new && mv long.v13.new long.v13
title_is '*running*' || fail "the title does not say the script is running again: '$title'"
xdotool mousemove 20 20 sleep 0.1 key Escape
ends_within 20 || fail "Escape during a run did not end the viewer within 2 s"
[ "$status" = 0 ] || fail "the viewer ended with status $status after Escape"
echo "view_test: the window showed the page, followed the script, kept its picture at an error, turned 4:3 and closed on Q;"
echo "view_test: on a long run it opened at once, followed an edit and closed on Escape"
