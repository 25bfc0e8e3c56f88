#!/bin/sh
# Runs the benchmarks matching FILTER (default: all) with nine interleaved
# repetitions and prints, per benchmark, the median and the best repetition
# in nanoseconds. This machine's timings swing with other load; the best
# repetition shows the code's own speed, the median what a loaded machine
# gives.
#   bench/summary.sh [FILTER] [BENCH_BINARY]
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
filter=${1:-.}
bin=${2:-$root/build/vga13_bench}
"$bin" --benchmark_filter="$filter" --benchmark_repetitions=9 \
  --benchmark_enable_random_interleaving=true --benchmark_color=false 2>/dev/null |
  awk '
    $1 ~ /_(mean|median|stddev|cv)$/ || !($3 == "ns" || $3 == "us" || $3 == "ms") { next }
    { t = $2 * ($3 == "us" ? 1e3 : $3 == "ms" ? 1e6 : 1)
      if (!($1 in count)) names[++k] = $1
      v[$1, ++count[$1]] = t }
    END {
      printf "%-48s %12s %12s\n", "benchmark", "median ns", "best ns"
      for (i = 1; i <= k; i++) {
        name = names[i]; m = count[name]
        for (a = 1; a <= m; a++) s[a] = v[name, a]
        for (a = 1; a <= m; a++) for (b = a + 1; b <= m; b++) if (s[b] < s[a]) { x = s[a]; s[a] = s[b]; s[b] = x }
        printf "%-48s %12.1f %12.1f\n", name, s[int((m + 1) / 2)], s[1]
      }
    }'
