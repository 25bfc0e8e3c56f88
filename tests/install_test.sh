#!/bin/sh
# Installs a build into a temporary prefix and uses it as a user would:
# builds tests/consumer's C++ program against the installed package with
# CMake (find_package) and with pkg-config (plain and --static), with a
# machine/cpu.h of its own first on its include path, and its C program on
# the C interface with CMake and with pkg-config; runs them from the prefix
# with no LD_LIBRARY_PATH, checks the package's version rule, and runs the
# installed vga13 on the installed driver file. Nothing is compiled against
# the source tree.
# Usage: tests/install_test.sh BUILD_DIR CMAKE GENERATOR CXX CC PKG_CONFIG LIBDIR VERSION
# (the build's own values; CMakeLists.txt passes them).
set -eu
[ $# -eq 8 ] || { echo "usage: $0 BUILD_DIR CMAKE GENERATOR CXX CC PKG_CONFIG LIBDIR VERSION" >&2; exit 2; }
src=$(cd "$(dirname "$0")/.." && pwd)
build=$1 cmake=$2 generator=$3 cxx=$4 cc=$5 pkgconfig=$6 libdir=$7 version=$8
fail() { echo "install_test: $*" >&2; exit 1; }

tmp=$(mktemp -d "${TMPDIR:-/tmp}/vga13-install.XXXXXX")
trap 'rm -rf "$tmp"' EXIT
prefix=$tmp/prefix
# In a sanitizer build the programs carry LeakSanitizer: the emulator's one
# known leak is not ours.
export LSAN_OPTIONS="${LSAN_OPTIONS:-suppressions=$src/tests/lsan.supp:print_suppressions=0}"

"$cmake" --install "$build" --prefix "$prefix" >"$tmp/install.log" || { cat "$tmp/install.log" >&2; fail "cmake --install failed"; }
for f in bin/vga13 share/vga13/vga13.drv include/vga13/host.h include/vga13/host/host.h \
    include/vga13/machine/cpu.h include/vga13/driver/frame/entries.h \
    "$libdir/libvga13_host.a" "$libdir/libvga13_machine.a" "$libdir/libvga13_driver.a" \
    include/vga13.h "$libdir/libvga13.so" "$libdir/pkgconfig/vga13-c.pc" \
    "$libdir/cmake/vga13/vga13Config.cmake" "$libdir/cmake/vga13/vga13ConfigVersion.cmake" \
    "$libdir/cmake/vga13/vga13Targets.cmake" "$libdir/pkgconfig/vga13.pc" \
    share/doc/vga13/LICENSE share/doc/vga13/CHANGELOG.md share/man/man1/vga13.1 \
    share/bash-completion/completions/vga13; do
  [ -f "$prefix/$f" ] || fail "not installed: $f"
done
# The installed headers include each other as <vga13/...>: none names
# another by a path that a program's own folders could answer.
if grep -rn '#include "' "$prefix/include/vga13"; then fail "an installed header includes by a bare path"; fi
# Only the installed tree may be on the consumer's include path.
consumer=$tmp/consumer
cp -r "$src/tests/consumer" "$consumer"
nosource() { if grep -qF "$src" "$2"; then fail "$1 refers to the source tree: $(grep -F "$src" "$2" | head -1)"; fi; }

# CMake: find_package(vga13 1.0 REQUIRED), vga13::host and vga13::c.
"$cmake" -S "$consumer" -B "$tmp/cmake" -G "$generator" -DCMAKE_CXX_COMPILER="$cxx" -DCMAKE_C_COMPILER="$cc" \
  -DCMAKE_PREFIX_PATH="$prefix" -DCMAKE_FIND_USE_PACKAGE_REGISTRY=OFF \
  -DCMAKE_EXPORT_COMPILE_COMMANDS=ON >"$tmp/cmake.log" 2>&1 || { cat "$tmp/cmake.log" >&2; fail "configuring the consumer failed"; }
grep -q "^vga13_DIR:PATH=$prefix/$libdir/cmake/vga13\$" "$tmp/cmake/CMakeCache.txt" ||
  fail "find_package did not take the installed package: $(grep '^vga13_DIR' "$tmp/cmake/CMakeCache.txt")"
"$cmake" --build "$tmp/cmake" >"$tmp/build.log" 2>&1 || { cat "$tmp/build.log" >&2; fail "building the consumer with CMake failed"; }
nosource "the CMake consumer's compile command" "$tmp/cmake/compile_commands.json"
for program in consumer consumer_c; do
  out=$("$tmp/cmake/$program") || fail "the CMake $program failed: $out"
  [ "$out" = "OK vga13 $version" ] || fail "the CMake $program printed '$out'"
done

# The version rule: same major version, not newer than the installed one.
for want in 1.0:TRUE 1.0.0:TRUE 0.9:FALSE 1.1:FALSE 2.0:FALSE; do
  got=$("$cmake" -DPACKAGE_FIND_VERSION="${want%%:*}" -DPACKAGE_FIND_VERSION_MAJOR="${want%%.*}" \
    -DFILE="$prefix/$libdir/cmake/vga13/vga13ConfigVersion.cmake" \
    -P "$src/tests/install_version.cmake" 2>&1)
  [ "$got" = "${want#*:}" ] || fail "find_package(vga13 ${want%%:*}): compatible '$got', expected ${want#*:}"
done

# pkg-config: compile once, link with plain --libs and with --static --libs.
export PKG_CONFIG_PATH="$prefix/$libdir/pkgconfig"
cflags=$("$pkgconfig" --cflags vga13) || fail "pkg-config --cflags vga13 failed"
drv=$("$pkgconfig" --variable=drvfile vga13)
echo "$cflags" >"$tmp/cflags"
nosource "pkg-config --cflags" "$tmp/cflags"
# shellcheck disable=SC2086
"$cxx" -std=c++20 -I"$consumer/own" $cflags -DVGA13_CONSUMER_DRIVER="\"$drv\"" -c "$consumer/main.cpp" -o "$tmp/main.o" ||
  fail "compiling the consumer with pkg-config's flags failed"
for mode in "" --static; do
  # shellcheck disable=SC2086
  libs=$("$pkgconfig" $mode --libs vga13)
  # shellcheck disable=SC2086
  "$cxx" "$tmp/main.o" $libs -o "$tmp/consumer-pc" || fail "linking with pkg-config $mode --libs ($libs) failed"
  out=$("$tmp/consumer-pc") || fail "the pkg-config $mode consumer failed: $out"
  [ "$out" = "OK vga13 $version" ] || fail "the pkg-config $mode consumer printed '$out'"
done

# pkg-config, C: the shared library, found at run time through the RUNPATH
# that vga13-c.pc's Libs give the program.
# shellcheck disable=SC2046
"$cc" -std=c11 "$consumer/main.c" $("$pkgconfig" --cflags --libs vga13-c) -o "$tmp/consumer-c" ||
  fail "building the C consumer with pkg-config failed"
out=$(env -u LD_LIBRARY_PATH "$tmp/consumer-c") || fail "the pkg-config C consumer failed: $out"
[ "$out" = "OK vga13 $version" ] || fail "the pkg-config C consumer printed '$out'"

# The installed tool, on the installed driver file; it looks for libraries
# beside it, in the prefix's libdir.
runpath=$(readelf -d "$prefix/bin/vga13" | sed -n 's/.*(RUNPATH).*\[\(.*\)\]/\1/p')
[ "$runpath" = "\$ORIGIN/../$libdir" ] || fail "the installed vga13's RUNPATH is '$runpath'"
out=$("$prefix/bin/vga13" --version)
[ "$out" = "vga13 $version" ] || fail "vga13 --version printed '$out'"
printf 'call FillRect 10 10 20 15 4\ncall GetPixel 12 12\n' >"$tmp/pixel.vs"
out=$("$prefix/bin/vga13" run --cpu real16 --driver "$prefix/share/vga13/vga13.drv" "$tmp/pixel.vs") ||
  fail "vga13 run --driver on the installed driver file failed: $out"
case "$out" in *"GetPixel AX=0004"*) ;; *) fail "vga13 run --driver printed '$out'" ;; esac
echo "install_test: OK"
