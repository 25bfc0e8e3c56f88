#!/bin/sh
# Checks the code's form: clang-format over the C++ sources (.clang-format),
# clang-tidy over the host code (.clang-tidy: host/, machine/, tools/, capi/,
# examples/), and shellcheck over the shell scripts. clang-tidy reads the
# compile commands of a configured build (default build/, as scripts/test.sh
# leaves it).
# Usage: scripts/lint.sh [--fix] [BUILD_DIR]   (--fix: format the sources in place)
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
fix=no
if [ "${1:-}" = --fix ]; then
  fix=yes
  shift
fi
build=${1:-$root/build}
cd "$root"
status=0

sources=$(git ls-files '*.cpp' '*.h' '*.c' | grep -v '^fuzz/corpus/')
# shellcheck disable=SC2086
if [ $fix = yes ]; then
  clang-format -i $sources
  echo "lint: formatted"
elif ! clang-format --dry-run -Werror $sources 2>"$build/format.log"; then
  grep -E '^[^ ].*: (error|warning):' "$build/format.log" | sed 's/: error: code should be clang-formatted.*//' |
    sort -u | sed 's/^/lint: not formatted: /' >&2
  echo "lint: run scripts/lint.sh --fix to format" >&2
  status=1
else
  echo "lint: format ok ($(echo "$sources" | wc -l) files)"
fi

if [ ! -f "$build/compile_commands.json" ]; then
  echo "lint: $build/compile_commands.json is missing (configure and build first)" >&2
  exit 1
fi
tidy=$(git ls-files 'host/*.cpp' 'machine/*.cpp' 'tools/*.cpp' 'tools/**/*.cpp' 'capi/*.cpp' 'examples/*.cpp' | sort -u)
# shellcheck disable=SC2086
if printf '%s\n' $tidy | xargs -P "$(nproc)" -n 4 clang-tidy -p "$build" --quiet >"$build/tidy.log" 2>&1; then
  echo "lint: clang-tidy ok ($(echo "$tidy" | wc -l) files)"
else
  grep -E '(warning|error):' "$build/tidy.log" | sort -u >&2
  echo "lint: clang-tidy found the above (full output: $build/tidy.log)" >&2
  status=1
fi

scripts=$(git ls-files '*.sh' .ci/run)
# shellcheck disable=SC2086
if shellcheck $scripts; then
  echo "lint: shellcheck ok ($(echo "$scripts" | wc -l) scripts)"
else
  status=1
fi
exit $status
