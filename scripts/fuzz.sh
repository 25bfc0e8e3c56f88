#!/bin/sh
# Builds the libFuzzer targets (build dir build-fuzz, clang with
# AddressSanitizer and UndefinedBehaviorSanitizer) and runs one target or all
# of them for SECONDS each on their corpus in fuzz/corpus. Fails on the first
# finding and prints the path of the input that caused it. With RUNS, a
# target also stops after that many executions. A run stopped by Ctrl-C is
# reported as interrupted, with the executions it made, and ends the script.
# An input that runs longer than VGA13_FUZZ_TIMEOUT seconds of wall time
# (default 25) is a finding; raise it for long runs at a low priority on a
# busy machine, where the wall time of an input stretches with the load.
# With VGA13_FUZZ_CORPUS=DIR, a target's corpus is DIR/TARGET instead of a
# temporary copy: the seeds are read from the repository, new inputs are kept
# there, and the next run goes on from them, so a long campaign can span
# several runs.
# Usage: scripts/fuzz.sh [TARGET|all] [SECONDS] [RUNS]   (default: all, 10 s each)
# Targets: mz psf bdf script driver differential sprite palette index image
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
target=${1:-all}
seconds=${2:-10}
runs=${3:--1}
timeout=${VGA13_FUZZ_TIMEOUT:-25}
keep=""
if [ -n "${VGA13_FUZZ_CORPUS:-}" ]; then
  mkdir -p "$VGA13_FUZZ_CORPUS"
  keep=$(cd "$VGA13_FUZZ_CORPUS" && pwd)
fi
all="mz psf bdf script driver differential sprite palette index image"
if [ "$target" = all ]; then targets=$all; else targets=$target; fi
for t in $targets; do
  case " $all " in *" $t "*) ;; *) echo "fuzz.sh: unknown target '$t' (one of: $all)" >&2; exit 2 ;; esac
done

"$root/scripts/setup.sh" --tests
build="$root/build-fuzz"
if [ ! -f "$build/build.ninja" ]; then
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DVGA13_FUZZ=ON -DVGA13_TESTS=OFF -DVGA13_BENCH=OFF >/dev/null
fi
names=""
for t in $targets; do names="$names fuzz_$t"; done
# shellcheck disable=SC2086
ninja -C "$build" $names

# New inputs go to a temporary copy of the corpus (or to the kept one), never
# into the repository; findings to a folder of their own that is kept.
work=$(mktemp -d "${TMPDIR:-/tmp}/vga13-fuzz.XXXXXX")
findings="$build/findings"
mkdir -p "$findings"
status=0
for t in $targets; do
  if [ -n "$keep" ]; then
    corpus="$keep/$t"
    seeds="$root/fuzz/corpus/$t"
    mkdir -p "$corpus"
  else
    corpus="$work/$t"
    seeds=""
    mkdir -p "$corpus"
    cp -r "$root/fuzz/corpus/$t/." "$corpus/"
  fi
  extra=""
  if [ -f "$root/fuzz/$t.dict" ]; then extra="-dict=$root/fuzz/$t.dict"; fi
  # The emulator grows its translation cache as it goes; a leak check after
  # each input that allocated would scan it all and take most of the time.
  if [ "$t" = differential ]; then extra="-detect_leaks=0"; fi
  log="$work/$t.log"
  # TMPDIR: the script target's folder for its files goes with the work dir.
  # The exit leak check skips libunicorn's one known leak (tests/lsan.supp).
  # Freed memory stays with the sanitizer's allocator: giving it back to the
  # system now and then stalls a run on a busy virtual machine for longer
  # than the timeout.
  rc=0
  (cd "$work" && TMPDIR="$work" LSAN_OPTIONS="suppressions=$root/tests/lsan.supp:print_suppressions=0" \
      ASAN_OPTIONS="allocator_release_to_os_interval_ms=-1" \
      "$build/fuzz_$t" ${extra:+"$extra"} -max_total_time="$seconds" -runs="$runs" -timeout="$timeout" \
      -print_final_stats=1 -artifact_prefix="$findings/$t-" "$corpus" ${seeds:+"$seeds"} >"$log" 2>&1) || rc=$?
  done=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")
  rate=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log")
  if [ "$rc" -eq 0 ]; then
    echo "fuzz $t: ok, $done runs in at most ${seconds} s ($rate a second)"
  else
    status=1
    cp "$log" "$findings/$t.log"
    if [ "$rc" -eq 72 ]; then
      # libFuzzer's exit code when stopped by a signal (Ctrl-C): no finding,
      # but the run is incomplete, and the remaining targets are skipped.
      echo "fuzz $t: interrupted after ${done:-0} runs ($rate a second), no finding; log: $findings/$t.log" >&2
    else
      grep -E "FINDING|ERROR|runtime error|SUMMARY" "$log" | head -n 5 >&2 || true
      crash=$(sed -n "s/.*Test unit written to \(.*\)$/\1/p" "$log" | tail -n 1)
      echo "fuzz $t: FINDING, input: ${crash:-(none written)}, log: $findings/$t.log" >&2
    fi
  fi
  if [ -n "$keep" ]; then echo "fuzz $t: corpus of $(find "$corpus" -type f | wc -l) inputs kept in $corpus"; fi
  if [ "$rc" -eq 72 ]; then break; fi
done
rm -rf "$work"
exit $status
