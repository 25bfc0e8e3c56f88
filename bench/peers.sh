#!/bin/sh
# Times the library's drawing next to other libraries doing the same work
# from the same data (memset/memcpy, Allegro 4 and SDL2: bench/peers/; a
# library that is not installed is left out), all interleaved in one process
# with nine repetitions, and prints Markdown tables of medians: a row per
# work with the library's time, the fastest peer's and their ratio (below 1:
# the library is faster); then, for the sprite draws, opaque pixels per
# nanosecond and the corner-cut sprite's time over the whole sprite's.
# Sets up the packages and builds build/vga13_peers (Release) first.
#   bench/peers.sh [--isa LEVEL] [--repetitions N]
# --isa caps the instruction-set level the library uses (portable, sse2,
# ssse3, avx2, avx512) by setting VGA13_ISA; without it, VGA13_ISA passes
# through from the environment.
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
usage="usage: bench/peers.sh [--isa portable|sse2|ssse3|avx2|avx512] [--repetitions N]"
repetitions=9
while [ $# -gt 0 ]; do
  case $1 in
    --isa)
      case ${2:-} in
        portable | sse2 | ssse3 | avx2 | avx512) VGA13_ISA=$2 && export VGA13_ISA ;;
        *) echo "peers.sh: --isa takes portable, sse2, ssse3, avx2 or avx512" >&2 && exit 64 ;;
      esac
      shift 2 ;;
    --repetitions)
      case ${2:-} in
        '' | *[!0-9]* | 0) echo "peers.sh: --repetitions takes a positive number" >&2 && exit 64 ;;
      esac
      repetitions=$2
      shift 2 ;;
    -h | --help) echo "$usage" && exit 0 ;;
    *) echo "$usage" >&2 && exit 64 ;;
  esac
done

"$root/scripts/setup.sh" --tests
build="$root/build"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
ninja -C "$build" vga13_peers >&2
bin="$build/vga13_peers"

# A row per work: its name, the library's benchmark, and the key of the
# peers' benchmarks (peers/KEY/PEER) doing the same work ("-": none).
works='RunSprite 32x32, whole|drawSprite/RunPlain|SpriteWhole
PackedSprite 32x32, whole|drawSprite/PackedPlain|SpriteWhole
RunSprite, cut at the top-left corner|drawSprite/RunPlainCorner|SpriteCorner
PackedSprite, cut at the top-left corner|drawSprite/PackedPlainCorner|SpriteCorner
RunSprite through the remap table|drawSprite/RunRemap|SpriteRemap
PackedSprite through the remap table|drawSprite/PackedRemap|SpriteRemap
RunSprite as a shadow|drawSprite/RunShadow|SpriteShadow
PackedSprite as a shadow|drawSprite/PackedShadow|SpriteShadow
RunSprite as a ripple|drawSprite/RunRipple|-
PackedSprite as a ripple|drawSprite/PackedRipple|-
RunSprite mirrored|drawSprite/MirroredRunPlain|SpriteMirrored
PackedSprite mirrored|drawSprite/MirroredPackedPlain|SpriteMirrored
10,000 random lines, clipped|BM_DrawLineRandomClipped|Lines
40 characters, 8x8 font, transparent|BM_DrawText/height:8/bg:0|Text
ClearPage|BM_ClearPage|PageFill
FillRect of the whole page|BM_FillRectFullPage|PageFill
CopyPage|BM_CopyPage|PageCopy
CopyRect of the whole page|BM_CopyRectFullPage|PageCopy'
export works
ours=$(printf '%s\n' "$works" | cut -d'|' -f2 | paste -sd'|' -)

# The header names the machine, the level the library ran at (the binary's
# own context line, from the same choice a Host makes) and the date, so that
# runs from two machines can be told apart.
err=$(mktemp)
trap 'rm -f "$err"' EXIT
if ! out=$("$bin" --benchmark_filter="^($ours)\$|^peers/" --benchmark_repetitions="$repetitions" \
  --benchmark_enable_random_interleaving=true --benchmark_color=false 2>"$err"); then
  cat "$err" >&2 && exit 1
fi
cpu=$(sed -n 's/^model name[[:space:]]*: *//p' /proc/cpuinfo 2>/dev/null | head -n 1)
level=$(sed -n 's/^vga13_isa: *//p' "$err" | head -n 1)
echo "Machine: ${cpu:-unknown CPU}, $(getconf _NPROCESSORS_ONLN) logical cores; $(date -u '+%Y-%m-%d %H:%M UTC')"
echo "Instruction-set level: ${level:-unknown} (${VGA13_ISA:+VGA13_ISA=}${VGA13_ISA:-the best the CPU offers; VGA13_ISA unset})"
missing=""
listed=$("$bin" --benchmark_list_tests --benchmark_filter='^peers/')
case $listed in *"/Allegro-"*) ;; *) missing="$missing, Allegro 4 (liballegro4-dev)" ;; esac
case $listed in *"/SDL2-"*) ;; *) missing="$missing, SDL2 (libsdl2-dev)" ;; esac
if [ -n "$missing" ]; then echo "Not installed, their benchmarks left out: ${missing#, }"; fi
echo "Medians of $repetitions interleaved repetitions."
echo

printf '%s\n' "$out" |
  awk '
    $2 == "ERROR" { print "peers.sh: " $0 > "/dev/stderr"; next }
    $1 ~ /_(mean|median|stddev|cv)$/ || !($3 == "ns" || $3 == "us" || $3 == "ms" || $3 == "s") { next }
    { t = $2 * ($3 == "us" ? 1e3 : $3 == "ms" ? 1e6 : $3 == "s" ? 1e9 : 1)
      if (!($1 in count)) names[++k] = $1
      v[$1, ++count[$1]] = t
      for (f = 7; f <= NF; f++) if ($f ~ /^opaque_px=/) { sub(/^opaque_px=/, "", $f); opaque[$1] = $f } }
    function median(name,   m, a, b, x, s) {
      m = count[name]
      for (a = 1; a <= m; a++) s[a] = v[name, a]
      for (a = 1; a <= m; a++) for (b = a + 1; b <= m; b++) if (s[b] < s[a]) { x = s[a]; s[a] = s[b]; s[b] = x }
      return s[int((m + 1) / 2)]
    }
    function ns(t,   s, out) {
      if (t < 1000) return sprintf("%.1f", t)
      for (s = sprintf("%.0f", t); length(s) > 3; s = substr(s, 1, length(s) - 3)) out = "," substr(s, length(s) - 2) out
      return s out
    }
    # peers/KEY/Library-function+variant -> Library `function` (variant)
    function shown(name,   p, variant) {
      sub(/^peers\/[^\/]*\//, "", name)
      if ((p = index(name, "+")) > 0) { variant = " (" substr(name, p + 1) ")"; name = substr(name, 1, p - 1) }
      if ((p = index(name, "-")) > 0) return substr(name, 1, p - 1) " `" substr(name, p + 1) "`" variant
      return "`" name "`" variant
    }
    END {
      n = split(ENVIRON["works"], rows, "\n")
      print "| work | vga13 ns | best peer | peer ns | ratio |"
      print "|---|---|---|---|---|"
      for (r = 1; r <= n; r++) {
        split(rows[r], w, "|")
        if (!(w[2] in count)) { print "peers.sh: no result for " w[2] > "/dev/stderr"; continue }
        t = median(w[2]); best = ""
        for (i = 1; i <= k; i++)
          if (index(names[i], "peers/" w[3] "/") == 1 && (best == "" || median(names[i]) < bt)) {
            best = names[i]; bt = median(best)
          }
        if (best == "") printf "| %s | %s | — | — | |\n", w[1], ns(t)
        else printf "| %s | %s | %s | %s | %.2f |\n", w[1], ns(t), shown(best), ns(bt), t / bt
        if (w[2] ~ /^drawSprite\//) sprites[++nsprites] = r
      }
      print ""
      print "| work | vga13 ns | opaque px | px/ns |"
      print "|---|---|---|---|"
      for (j = 1; j <= nsprites; j++) {
        split(rows[sprites[j]], w, "|")
        if (!(w[2] in count)) continue
        t = median(w[2])
        printf "| %s | %s | %s | %.2f |\n", w[1], ns(t), opaque[w[2]], opaque[w[2]] / t
      }
      print ""
      line = ""
      split("RunSprite PackedSprite", encodings, " ")
      for (e = 1; e <= 2; e++) {
        whole = "drawSprite/" substr(encodings[e], 1, length(encodings[e]) - 6) "Plain"
        if ((whole in count) && ((whole "Corner") in count))
          line = line ", " encodings[e] " " sprintf("%.2f", median(whole "Corner") / median(whole))
      }
      for (i = 1; i <= k; i++)
        if (index(names[i], "peers/SpriteCorner/") == 1) {
          whole = names[i]; sub(/^peers\/SpriteCorner\//, "peers/SpriteWhole/", whole)
          if (whole in count) line = line ", " shown(names[i]) " " sprintf("%.2f", median(names[i]) / median(whole))
        }
      print "Time of the sprite cut at the corner over the whole sprite: " substr(line, 3) "."
    }'
