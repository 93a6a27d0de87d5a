#!/usr/bin/env bash
# The manual pages: every page formats without a single warning, every page
# and every `man -l` hint of the README reads with man from the source tree,
# each program's page quotes every question the program asks and every
# refusal it prints, and the answer file of its EXAMPLE runs to a normal stop
# printing the output lines the page shows.
#
#   manpages.sh <build directory>
set -u
build=$(realpath "$1")
root=$(cd "$(dirname "$0")/../../.." && pwd)
pages=$root/man
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
source "$(dirname "$0")/common.bash"
need groff
fail=0

for page in "$pages"/*.[1-9]; do
  name=$(basename "$page")
  warnings=$(groff -man -Tutf8 -ww -z "$page" 2>&1)
  if [ $? != 0 ] || [ -n "$warnings" ]; then
    echo "$name:"
    echo "$warnings"
    fail=1
  fi
done

# Before installing, a page is read with `man -l` from the top of the tree: a
# page that includes another (.so) finds nothing there.  Every page of man/
# and every hint the README gives must show its page, without a message.
man_from_tree() {
  local out
  out=$(cd "$root" && MANWIDTH=80 man -l -P cat "$1" 2>&1 > "$work/page.txt")
  if [ $? != 0 ] || [ -n "$out" ] || ! grep -q '^NAME' "$work/page.txt"; then
    echo "man -l $1 (from the source tree): ${out:-no page}"
    fail=1
  fi
}
if command -v man > /dev/null; then
  hints=$(grep -oE 'man -l [^` ]+' "$root/README.md" | sed 's/^man -l //' | sort -u)
  if [ -z "$hints" ]; then
    echo "README.md gives no man -l hint"
    fail=1
  fi
  for hint in $hints; do
    [ -f "$root/$hint" ] || { echo "README.md: man -l $hint: no such page in the tree"; fail=1; }
  done
  for page in $( (echo "$hints"; cd "$root" && ls man/*.[1-9]) | sort -u); do
    [ -f "$root/$page" ] && man_from_tree "$page"
  done
else
  missing_man=1
fi

# Blanks are compared as single blanks, and the page is formatted without
# hyphenation on long lines, so that a quoted prompt reads as one string.
squeeze() { tr -s '[:space:]' ' '; }
for prog in lobecalc sitecalc fieldcalc; do
  src=$root/$prog/main.cpp
  page=$pages/$prog.1
  [ -f "$src" ] || continue
  if [ ! -f "$page" ]; then
    echo "$prog: no manual page"
    fail=1
    continue
  fi
  text=$(groff -man -Tutf8 -rHY=0 -rLL=2000n -P-cbu "$page" 2> /dev/null | squeeze)
  while IFS= read -r literal; do
    quoted=$(printf '%s' "$literal" | squeeze | sed 's/^ //; s/ $//')
    [ -n "$quoted" ] || continue
    if ! grep -qF -- "$quoted" <<< "$text"; then
      echo "$prog.1 does not quote \"$quoted\""
      fail=1
    fi
  done < <(grep -oE '"[^"]*(\?  |NOT ACCEPTED[^"]*)"' "$src" | sed 's/^"//; s/"$//')
done

# The example blocks of a page, one file each: the first block under EXAMPLE
# is the answer file; blocks of commands (a first line in lower case or
# starting with an environment setting) and of placeholders are not run;
# every other block is output whose lines the run must print.
for prog in lobecalc sitecalc fieldcalc; do
  bin=$build/$prog/$prog
  page=$pages/$prog.1
  [ -x "$bin" ] && [ -f "$page" ] || continue
  rm -rf "$work/blocks" "$work/run"
  mkdir "$work/blocks" "$work/run"
  awk -v dir="$work/blocks" '
    /^\.SH/ { example = ($2 == "EXAMPLE") }
    /^\.EX/ { n++; f = sprintf("%s/%02d.%s", dir, n, example ? "example" : "other"); printf "" > f; inside = 1; next }
    /^\.EE/ { inside = 0; close(f); next }
    inside { print > f }' "$page"
  answers=$(ls "$work/blocks"/*.example 2> /dev/null | head -n 1)
  if [ -z "$answers" ]; then
    echo "$prog.1 has no answer file under EXAMPLE"
    fail=1
    continue
  fi
  sed -i 's/\\-/-/g; s/\\(aq/'"'"'/g; s/\\e/\\/g' "$work/blocks"/*
  (cd "$work/run" && env -u COMSPEC timeout 60 "$bin" < "$answers" > out 2> err)
  status=$?
  if [ $status != 0 ]; then
    echo "$prog.1: its EXAMPLE answers end with status $status"
    tail -c 300 "$work/run/err"
    fail=1
    continue
  fi
  tr -d '\r' < "$work/run/out" > "$work/run/transcript"
  for block in "$work/blocks"/*; do
    [ "$block" = "$answers" ] && continue
    grep -q '\\f' "$block" && continue
    head -n 1 "$block" | grep -qE '^([a-z]|[A-Z_]+=)' && continue
    while IFS= read -r line; do
      grep -qxF -- "$line" "$work/run/transcript" || { echo "$prog.1 shows a line its EXAMPLE does not print: $line"; fail=1; }
    done < "$block"
  done
done
if [ "${missing_man:-0}" = 1 ] && [ $fail = 0 ]; then
  cannot_run "man not found: the pages were not read with man -l from the source tree (the other checks passed)"
fi
exit $fail
