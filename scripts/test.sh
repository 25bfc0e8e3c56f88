#!/bin/sh
# Sets up, builds and runs every test: the Release build's tests, the lint
# (format, clang-tidy, shellcheck), the same tests in a Debug build with
# AddressSanitizer and UndefinedBehaviorSanitizer, a short run of every fuzz
# target, the DOS check, and the WebAssembly build with the JavaScript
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
"$root/scripts/dos-check.sh"
"$root/scripts/web.sh" test
