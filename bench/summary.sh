#!/bin/sh
# Runs the benchmarks matching FILTER (default: all) with nine interleaved
# repetitions and prints, per benchmark, the median and the best repetition.
# This machine's timings swing with other load; the best repetition shows
# the code's own speed, the median what a loaded machine gives.
#   bench/summary.sh [FILTER] [BENCH_BINARY]
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
filter=${1:-.}
bin=${2:-$root/build/vga13_bench}
"$bin" --benchmark_filter="$filter" --benchmark_repetitions=9 \
  --benchmark_enable_random_interleaving=true --benchmark_format=csv 2>/dev/null |
  awk -F, '
    NR == 1 || $1 ~ /_(mean|median|stddev|cv)"?$/ { next }
    { name = $1; gsub(/"/, "", name); t = $3 + 0
      n[name]++; v[name, n[name]] = t; if (!(name in order)) { order[name] = ++k; names[k] = name } }
    END {
      printf "%-48s %12s %12s\n", "benchmark", "median ns", "best ns"
      for (i = 1; i <= k; i++) {
        name = names[i]; m = n[name]
        for (a = 1; a <= m; a++) s[a] = v[name, a]
        for (a = 1; a <= m; a++) for (b = a + 1; b <= m; b++) if (s[b] < s[a]) { x = s[a]; s[a] = s[b]; s[b] = x }
        printf "%-48s %12.1f %12.1f\n", name, s[int((m + 1) / 2)], s[1]
      }
    }'
