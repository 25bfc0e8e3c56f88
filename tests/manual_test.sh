#!/bin/bash
# The manual page and the bash completion that the build writes: the page
# reads without a warning from man or groff, has a section for every
# command `vga13 --help` lists (at every level) naming each of its options,
# and an entry for every exit status of tools/status.h; the completion
# offers the commands, subcommands, options and option values of a table of
# command lines.
# Usage: tests/manual_test.sh VGA13 MANPAGE COMPLETION
set -eu
[ $# -eq 3 ] || { echo "usage: $0 VGA13 MANPAGE COMPLETION" >&2; exit 2; }
vga13=$1 page=$2 completion=$3
src=$(cd "$(dirname "$0")/.." && pwd)
failures=0
fail() { echo "manual_test: $*" >&2; failures=$((failures + 1)); }

warnings=$(MANWIDTH=80 man --warnings -l "$page" 2>&1 >/dev/null)
[ -z "$warnings" ] || fail "man --warnings: $warnings"
warnings=$(groff -ww -z -man "$page" 2>&1)
[ -z "$warnings" ] || fail "groff -ww: $warnings"

# The commands under a command, as its --help lists them.
subcommands() {
  # shellcheck disable=SC2086
  "$vga13" $1 --help | sed -n '/^Subcommands:/,/^$/p' | sed -n 's/^  \([a-z][a-z0-9-]*\) .*/\1/p'
}
# The text of one command's section of the page, up to the next section.
section() { sed -n "/^\\.SS \"vga13 $1\"\$/,/^\\.S[SH] /p" "$page" | sed '$d'; }
check_command() {
  local body
  body=$(section "$1")
  if [ -z "$body" ]; then
    fail "the page has no section 'vga13 $1'"
    return
  fi
  # shellcheck disable=SC2086
  for option in $("$vga13" $1 --help | grep -oE -- '--[a-z][a-z0-9-]*' | sort -u); do
    [ "$option" = --help ] && continue
    grep -qF -- "\\fB${option//-/\\-}\\fR" <<<"$body" || fail "vga13 $1: the page does not describe $option"
  done
  for sub in $(subcommands "$1"); do check_command "$1 $sub"; done
}
top=$(subcommands "")
[ -n "$top" ] || fail "vga13 --help lists no command"
for command in $top; do check_command "$command"; done

statuses="0 $(sed -n 's/^constexpr int k[A-Za-z]* = \([0-9]*\);/\1/p' "$src/tools/status.h")"
exits=$(sed -n '/^\.SH EXIT STATUS/,/^\.SH /p' "$page")
for s in $statuses; do
  grep -qx "\\.B $s" <<<"$exits" || fail "the page's EXIT STATUS has no entry for $s"
done

# shellcheck disable=SC1090
source "$completion"
# line|words that must all be offered ("*" after the line: completing a
# new word; the last word is the one completed).
while IFS='|' read -r line want; do
  read -r -a COMP_WORDS <<<"$line"
  case $line in *' ') COMP_WORDS+=("") ;; esac
  COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
  COMPREPLY=()
  _vga13
  for w in $want; do
    printf '%s\n' "${COMPREPLY[@]}" | grep -qx -- "$w" || fail "completing '$line': '$w' not offered (${COMPREPLY[*]})"
  done
done <<EOF_CASES
vga13 |$top
vga13 pal|palette
vga13 palette |convert show
vga13 sprite |encode decode info
vga13 run --|--cpu --driver --isa --no-extensions --progress --help
vga13 run --cpu |native real16 real16-8086
vga13 run --isa a|avx2 avx512
vga13 palette convert --to |vga jasc gpl
vga13 sprite encode in.png out.spr --p|--packed --palette
vga13 soak 100 --cpu real16 --s|--seed
EOF_CASES
# A value that is free text is completed with nothing; a command's
# argument with file names.
COMP_WORDS=(vga13 soak --seed "") COMP_CWORD=3 COMPREPLY=(x)
_vga13
[ ${#COMPREPLY[@]} -eq 0 ] || fail "completing 'vga13 soak --seed ': offered ${COMPREPLY[*]}"
COMP_WORDS=(vga13 run "$src/tests/manual_test.s") COMP_CWORD=2
_vga13
[ "${COMPREPLY[*]}" = "$src/tests/manual_test.sh" ] || fail "completing a script's name offered '${COMPREPLY[*]}'"

[ $failures -eq 0 ] || exit 1
echo "manual_test: ok"
