#!/usr/bin/env bash
# Installation and the Debian package: `cmake --install` into a scratch prefix
# puts every configured program and its manual page in place; the package
# built from the build's CPack configuration holds the same files, its
# manual pages (the link page too) format through man, and the programs
# extracted from it run.
#
#   package.sh <build directory>
#
# cpack builds the "preinstall" target of the build first, as `make package`
# does: on a build that is up to date that costs a second or two.
set -u
build=$(realpath "$1")
source "$(dirname "$0")/common.bash"
need cpack dpkg-deb man
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail=0
problem() { echo "$*"; fail=1; }

# The programs this build was configured with.
progs=()
for p in $(sed -n 's/^SUITE_PROGRAMS:[A-Z]*=//p' "$build/CMakeCache.txt" | tr ';' ' '); do
  [ -f "$build/$p/cmake_install.cmake" ] && progs+=("$p")
done
has() { [[ " ${progs[*]} " == *" $1 "* ]]; }
[ -f "$build/man/cmake_install.cmake" ] || problem "the build does not install the manual pages"

# Expected paths below a prefix.
expected=()
for p in "${progs[@]}"; do
  expected+=("bin/$p")
  expected+=("share/man/man1/$p.1")
done
expected+=(share/man/man5/tape50.5 share/man/man5/tape30.5)

if ! cmake --install "$build" --prefix "$work/prefix" > "$work/install.log" 2>&1; then
  echo "cmake --install failed:"
  tail -n 20 "$work/install.log"
  exit 1
fi
for f in "${expected[@]}"; do
  [ -f "$work/prefix/$f" ] || problem "cmake --install left no $f"
done

if [ ! -f "$build/CPackConfig.cmake" ]; then
  echo "the build has no CPack configuration: package not built"
  exit 1
fi
if ! (cd "$work" && cpack -G DEB --config "$build/CPackConfig.cmake" -B "$work/pkg") > "$work/cpack.log" 2>&1; then
  echo "cpack failed:"
  tail -n 30 "$work/cpack.log"
  exit 1
fi
debs=("$work"/pkg/*.deb)
deb=${debs[0]}
[ -f "$deb" ] || { echo "cpack made no .deb"; exit 1; }

[ "$(dpkg-deb --field "$deb" Package)" = antenna-suite ] || problem "package name: $(dpkg-deb --field "$deb" Package)"
depends=$(dpkg-deb --field "$deb" Depends)
[[ $depends == *libc6* ]] || problem "Depends lacks libc6: $depends"
if has lobeplot && [[ $depends != *libpng16-16* ]]; then problem "Depends lacks libpng16-16: $depends"; fi
contents=$(dpkg-deb --contents "$deb")
for f in "${expected[@]}"; do
  grep -q " \./usr/$f\$" <<< "$contents" || problem "the package lacks usr/$f"
done

dpkg-deb -x "$deb" "$work/pkgroot"
bin=$work/pkgroot/usr/bin
mkdir "$work/run"
cd "$work/run" || exit 1

for f in "$work"/pkgroot/usr/share/man/man*/*; do
  name=$(basename "$f")
  out=$(MANPATH='' MANWIDTH=80 man -M "$work/pkgroot/usr/share/man" -P cat "${name##*.}" "${name%.*}" 2>&1 > "$work/page.txt")
  if [ -n "$out" ] || [ ! -s "$work/page.txt" ]; then problem "man ${name%.*}: ${out:-no output}"; fi
done

# A whole lobecalc run (a monopole, one gain row), then lobeplot on its file.
if has lobecalc; then
  printf '%s\n' '299.79245  MHz' '0.25  length' '0.001' '0.001' '0  monopole' '50  line' '0' '' '30' '30' \
    > answers.txt
  env -u COMSPEC timeout 20 "$bin/lobecalc" < answers.txt > out.txt 2> err.txt
  status=$?
  if [ $status != 0 ] || ! grep -q 'INPUT IMPEDANCE =' out.txt || [ "$(head -n 1 TAPE50 2>&1)" != $'    1\r' ]; then
    problem "packaged lobecalc: status $status"
    tail -c 400 err.txt
  fi
  if has lobeplot; then
    LOBEPLOT_COPY=$work/run/copy.png timeout 20 "$bin/lobeplot" > /dev/null 2> err.txt
    status=$?
    if [ $status != 0 ] || [ "$(head -c 4 copy.png 2>&1 | tail -c 3)" != PNG ]; then
      problem "packaged lobeplot: status $status"
      tail -c 400 err.txt
    fi
  fi
fi
# The others: their first prompt, then the end of input (error -1, status 255).
for p in sitecalc:'TYPE 0 FOR SITE ATTENUATION' fieldcalc:'FREQUENCY, MHZ ?'; do
  prog=${p%%:*}
  has "$prog" || continue
  timeout 20 "$bin/$prog" < /dev/null > out.txt 2> err.txt
  status=$?
  if [ $status != 255 ] || ! grep -qF "${p#*:}" out.txt || ! grep -q 'Error number -1' err.txt; then
    problem "packaged $prog: status $status"
    tail -c 400 err.txt
  fi
done
exit $fail
