#!/bin/sh
# Sets up, builds and runs every test: the Release build's tests, the lint
# (format, clang-tidy, shellcheck), the same tests in a Debug build with
# AddressSanitizer and UndefinedBehaviorSanitizer, a short run of every fuzz
# target, the avx512 level through a model of its instructions where this
# CPU lacks them, the DOS check, and the WebAssembly build with the JavaScript
# package's tests under node and in headless Chromium.
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/setup.sh" --tests
# The Python tests run on Debian's interpreter, where the set-up installed
# what they use (pip, venv, wheel, numpy), whatever python3 PATH finds first.
python=""
if [ -x /usr/bin/python3 ]; then python="-DPython3_EXECUTABLE=/usr/bin/python3"; fi
# shellcheck disable=SC2086
cmake -S "$root" -B "$root/build" -G Ninja -DCMAKE_BUILD_TYPE=Release $python >/dev/null
ninja -C "$root/build"
(cd "$root/build" && ctest --output-on-failure -j2)
"$root/scripts/lint.sh" "$root/build"

# shellcheck disable=SC2086
cmake -S "$root" -B "$root/build-asan" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DVGA13_SANITIZE=ON $python \
  -DVGA13_BENCH=OFF >/dev/null
ninja -C "$root/build-asan"
(cd "$root/build-asan" &&
  LSAN_OPTIONS="suppressions=$root/tests/lsan.supp:print_suppressions=0" \
  UBSAN_OPTIONS="print_stacktrace=1" ctest --output-on-failure -j2)

"$root/scripts/fuzz.sh" all 10

# The avx512 level on a CPU with AVX2 but not the level's AVX-512 set: a
# build of its own runs the level's code through a model of those
# instructions (SIMDe), with the tests of that level, the comparisons of every
# level and a soak of every level in lockstep. On a CPU with the set, the
# Release build's tests ran the level itself.
flags=$(grep -m1 '^flags' /proc/cpuinfo || true)
has() { case " $flags " in *" $1 "*) return 0 ;; *) return 1 ;; esac; }
if has avx2 && has bmi2 && has popcnt && ! { has avx512f && has avx512bw && has avx512vl && has avx512vbmi && has avx512_vbmi2; }; then
  # (At -O1: the build takes 5 CPU minutes instead of 7, the tests as long.)
  # shellcheck disable=SC2086
  cmake -S "$root" -B "$root/build-avx512-model" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_CXX_FLAGS_RELEASE="-O1 -DNDEBUG" -DVGA13_AVX512_MODEL=ON $python -DVGA13_BENCH=OFF >/dev/null
  ninja -C "$root/build-avx512-model" vga13_tests vga13
  "$root/build-avx512-model/vga13_tests" --gtest_brief=1 --gtest_filter='*native_avx512*:Levels.*'
  "$root/build-avx512-model/vga13" soak 50000 --native-only --compare
fi
"$root/scripts/dos-check.sh"
"$root/scripts/web.sh" test
