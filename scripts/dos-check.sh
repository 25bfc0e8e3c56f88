#!/bin/sh
# Runs the DOS programs under DOSBox, headless, and compares what they write
# with the host build's rendition of the same work on both CPUs:
#   VGA13DEM /B   the scene's screen and DAC, and the soak's checksum (with its
#                 own checks of registers, segments and the timer)
#   EXAMPLE /B    the NASM example's screen (8086 code)
# each with the driver file (vga13.drv, 8086 code) and, in a DOSBox run of
# their own (fresh memory), with the 16-bit build of the C++ driver
# (vga13_cpp16.drv, the cross-check, which needs a 386); then
#   VGA13DEM      in a window under Xvfb: the scene on screen, a key ends it
# and checks that a missing, truncated, foreign or unbindable driver file
# gets its message and errorlevel 2 with DOS's memory as it was.
# Sets up and builds first. Usage: scripts/dos-check.sh
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
build="$root/build"
"$root/scripts/setup.sh" --tests
if [ ! -f "$build/build.ninja" ]; then
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
fi
ninja -C "$build" vga13 dos driver86 driver_cpp16 >/dev/null

fail() {
  echo "dos: FAILED: $*"
  exit 1
}
command -v dosbox >/dev/null || fail "DOSBox cannot run: dosbox is not installed"

tmp=$(mktemp -d)
trap '[ -n "${VGA13_KEEP:-}" ] || rm -rf "$tmp"' EXIT
c="$tmp/c"
mkdir -p "$c" "$tmp/home"
cp "$build/VGA13DEM.EXE" "$build/EXAMPLE.COM" "$c/"
cp "$build/vga13.drv" "$c/VGA13.DRV"
mkdir -p "$c/CPP16"
cp "$build/VGA13DEM.EXE" "$build/EXAMPLE.COM" "$c/CPP16/"
cp "$build/vga13_cpp16.drv" "$c/CPP16/VGA13.DRV"
# Bad driver files: cut short, not MZ, and one whose slot 7 is empty (the
# offset word at image byte 31, file byte 512 + 31), which Bind refuses.
head -c 5000 "$build/vga13.drv" > "$c/TRUNC.DRV"
printf 'This is a text file, not a driver.\r\n' > "$c/NOTMZ.DRV"
cp "$build/vga13.drv" "$c/BIND.DRV"
printf '\000\000' | dd of="$c/BIND.DRV" bs=1 seek=543 conv=notrunc 2>/dev/null
# One that lists no fixups (the relocation count, byte 6, cleared).
cp "$build/vga13.drv" "$c/NOFIX.DRV"
printf '\000\000' | dd of="$c/NOFIX.DRV" bs=1 seek=6 conv=notrunc 2>/dev/null
# One whose working space (the header's minimum extra memory, byte 10) would
# take the driver past one segment (61,440 bytes behind the image).
cp "$build/vga13.drv" "$c/BIG.DRV"
printf '\000\017' | dd of="$c/BIG.DRV" bs=1 seek=10 conv=notrunc 2>/dev/null

# Each run's errorlevel (0..4; 4 and above as 4) goes to NAME.EL. DOSBox's
# shell makes a redirection's file even when the IF before it fails, so each
# level has its own label.
levels() {
  for n in 4 3 2 1; do printf 'if errorlevel %s goto %s%s\r\n' "$n" "$1" "$n"; done
  printf 'goto %s0\r\n' "$1"
  for n in 4 3 2 1 0; do printf ':%s%s\r\necho level %s > %s.EL\r\ngoto %sZ\r\n' "$1" "$n" "$n" "$1" "$1"; done
  printf ':%sZ\r\n' "$1"
}
{
  # (LOADFIX's first use moves DOS's free memory by 1 KB: settle it first.)
  printf '@echo off\r\nloadfix -1 > NUL\r\nloadfix -d > NUL\r\nmem > MEM0.TXT\r\n'
  printf 'VGA13DEM /B > DEMO.TXT\r\n'; levels DEMO
  printf 'EXAMPLE /B > EXAMPLE.TXT\r\n'; levels EXAMPLE
  for bad in MISSING TRUNC NOTMZ NOFIX BIG BIND; do
    printf 'VGA13DEM /B /D:%s.DRV > %s.TXT\r\n' "$bad" "$bad"; levels "$bad"
  done
  # Too little memory: DOSBox's LOADFIX holds all but about 70 KB (room for
  # the program, not the driver) or 180 KB (not the pages) until -D.
  printf 'loadfix -560 > NUL\r\nVGA13DEM /B > LOWDRV.TXT\r\n'; levels LOWDRV
  printf 'loadfix -d > NUL\r\nloadfix -450 > NUL\r\nVGA13DEM /B > LOWPAGES.TXT\r\n'; levels LOWPAGES
  printf 'loadfix -d > NUL\r\n'
  printf 'mem > MEM1.TXT\r\nexit\r\n'
} > "$c/RUN.BAT"
printf '[cpu]\ncore=normal\ncycles=max\n[mixer]\nnosound=true\n' > "$tmp/dosbox.conf"
# The cross-check's run. (VGA13DEM's soak checksum depends on what an earlier
# program left in DOS's memory, with either driver file: each set of runs
# starts from a fresh DOSBox.)
{
  printf '@echo off\r\nVGA13DEM /B > DEMO.TXT\r\n'; levels DEMO
  printf 'EXAMPLE /B > EXAMPLE.TXT\r\n'; levels EXAMPLE
  printf 'exit\r\n'
} > "$c/CPP16/RUN.BAT"

start=$(date +%s)
if ! HOME="$tmp/home" SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy timeout 120 \
    dosbox -conf "$tmp/dosbox.conf" -c "mount c $c" -c "c:" -c "RUN.BAT" \
    > "$tmp/dosbox.log" 2>&1; then
  cat "$tmp/dosbox.log"
  fail "DOSBox did not finish the run within 120 s (or could not start)"
fi
if ! HOME="$tmp/home" SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy timeout 120 \
    dosbox -conf "$tmp/dosbox.conf" -c "mount c $c/CPP16" -c "c:" -c "RUN.BAT" \
    > "$tmp/dosbox16.log" 2>&1; then
  cat "$tmp/dosbox16.log"
  fail "DOSBox did not finish the cross-check's run within 120 s (or could not start)"
fi
seconds=$(( $(date +%s) - start ))
[ -f "$c/DEMO.EL" ] || { cat "$tmp/dosbox.log"; fail "DOSBox ran nothing: no errorlevel was written"; }

level() { tr -dc '0-9' < "$c/$1.EL"; }
for run in DEMO EXAMPLE CPP16/DEMO CPP16/EXAMPLE; do
  [ -f "$c/$run.EL" ] || fail "$run did not run: no errorlevel was written"
  [ "$(level "$run")" = 0 ] || { cat "$c/$(dirname "$run")/DEMO.TXT"; fail "$run ended with errorlevel $(level "$run")"; }
done

# The first differing offsets of two files, as "offset: dos xx, host yy".
differences() {
  cmp -l "$1" "$2" 2>&1 | head -n 5 | awk '
    function oct(s,  i, v) { v = 0; for (i = 1; i <= length(s); i++) v = v * 8 + substr(s, i, 1); return v }
    { if ($1 ~ /^[0-9]+$/) printf "  offset %d (x %d, y %d on a page): dos %02X, host %02X\n", $1 - 1,
        ($1 - 1) % 320, int(($1 - 1) / 320), oct($2), oct($3); else print "  " $0 }'
}
same() {  # dos-file host-file what
  if ! cmp -s "$1" "$2"; then
    echo "dos: $3 differs:"
    differences "$1" "$2"
    exit 1
  fi
}
# The host's renditions: the native CPU, and the emulated one running the
# driver file as a 386 and as an 8086.
for cpu in native real16 real16-8086; do
  "$build/vga13" demo --batch "$tmp/$cpu" --cpu "$cpu" >/dev/null
  mkdir -p "$tmp/example-$cpu"
  cp "$root/dos/example.v13" "$tmp/example-$cpu/"
  "$build/vga13" run --cpu "$cpu" "$tmp/example-$cpu/example.v13" >/dev/null
  for d in . CPP16; do
    on="against the $cpu CPU, folder $d"
    same "$c/$d/SCREEN.BIN" "$tmp/$cpu/SCREEN.BIN" "the scene's screen ($on)"
    same "$c/$d/DAC.BIN" "$tmp/$cpu/DAC.BIN" "the scene's DAC ($on)"
    same "$c/$d/SOAK.TXT" "$tmp/$cpu/SOAK.TXT" "the soak's checksum ($on)"
    same "$c/$d/EXAMPLE.BIN" "$tmp/example-$cpu/EXAMPLE.BIN" "EXAMPLE.COM's screen ($on)"
  done
done
for d in . CPP16; do
  grep -q 'broken: 0' "$c/$d/DEMO.TXT" ||
    { cat "$c/$d/DEMO.TXT"; fail "a call under DOS broke the calling convention (folder $d)"; }
done

expect_refusal() {  # name, errorlevel, words of the message
  [ "$(level "$1")" = "$2" ] || { cat "$c/$1.TXT"; fail "the $1 run ended with errorlevel $(level "$1"), not $2"; }
  grep -q "$3" "$c/$1.TXT" || { cat "$c/$1.TXT"; fail "the $1 run did not say '$3'"; }
}
expect_refusal MISSING 2 "cannot be opened"
expect_refusal TRUNC 2 "truncated"
expect_refusal NOTMZ 2 "not an MZ file"
expect_refusal NOFIX 2 "fixups do not describe a driver"
expect_refusal BIG 2 "do not fit one 64 KiB segment"
expect_refusal BIND 2 "refused to bind"
expect_refusal LOWDRV 2 "not enough memory for the driver"
expect_refusal LOWPAGES 3 "not enough memory for three off-screen pages"
cmp -s "$c/MEM0.TXT" "$c/MEM1.TXT" || fail "DOS's free memory differs after the runs ($(tr -d '\r' < "$c/MEM1.TXT" | grep -i conventional))"

# The demo as a user runs it: in a DOSBox window (under Xvfb), showing the
# scene until a key is pressed. The window (the page doubled) must show what
# the host build draws, within DOSBox's rounding of 6-bit colours; then a
# key ends the program with errorlevel 0.
w="$tmp/w"
mkdir -p "$w"
cp "$build/VGA13DEM.EXE" "$w/"
cp "$build/vga13.drv" "$w/VGA13.DRV"
{ printf '@echo off\r\nVGA13DEM > WINDOW.TXT\r\n'; levels WINDOW; printf 'exit\r\n'; } > "$w/RUN.BAT"
"$build/vga13" demo "$tmp/scene.png" >/dev/null
convert "$tmp/scene.png" -sample 200% "$tmp/expected.png"
cat > "$tmp/window.sh" <<EOS
HOME="$tmp/home" SDL_AUDIODRIVER=dummy dosbox -conf "$tmp/dosbox.conf" -c "mount c $w" -c "c:" -c "RUN.BAT" \
  > "$tmp/window.log" 2>&1 &
dosbox=\$!
shown=no
for i in \$(seq 60); do
  sleep 0.5
  import -window root -crop 640x400+0+0 +repage "$tmp/shot.png" 2>/dev/null || continue
  differing=\$(compare -metric AE -fuzz 3% "$tmp/shot.png" "$tmp/expected.png" null: 2>&1 || true)
  echo "\$differing" > "$tmp/differing"
  if [ "\$differing" = 0 ]; then shown=yes; break; fi
done
echo \$shown > "$tmp/shown"
xdotool mousemove 100 100 key space
for i in \$(seq 60); do kill -0 \$dosbox 2>/dev/null || exit 0; sleep 0.5; done
kill \$dosbox
EOS
timeout 120 xvfb-run -a -s "-screen 0 800x600x24 -noreset" sh "$tmp/window.sh" || fail "the windowed run did not finish"
[ "$(cat "$tmp/shown" 2>/dev/null)" = yes ] ||
  fail "the DOSBox window never showed the scene ($(cat "$tmp/differing" 2>/dev/null) pixels differ at the end)"
if ! { [ -f "$w/WINDOW.EL" ] && [ "$(tr -dc '0-9' < "$w/WINDOW.EL")" = 0 ]; }; then
  fail "VGA13DEM in a window did not end with errorlevel 0 after a key"
fi

tr -d '\r' < "$c/DEMO.TXT" | sed -n 's/^/dos: /p' | grep -v 'driver loaded'
tr -d '\r' < "$c/CPP16/DEMO.TXT" | sed -n 's/^/dos: vga13_cpp16.drv: /p' | grep -v 'driver loaded'
echo "dos: refused with their messages, DOS's memory as it was: missing, truncated, non-MZ, unfixed and too large files, Bind refused, too little memory"
echo "dos: in a window under Xvfb: the scene as the host draws it, ended by a key"
echo "dos: DOSBox ran for $seconds s headless"
echo "dos: identical with vga13.drv and vga13_cpp16.drv (64000 page bytes, 768 DAC bytes, EXAMPLE.COM's screen)"
