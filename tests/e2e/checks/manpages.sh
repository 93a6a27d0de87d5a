#!/usr/bin/env bash
# The manual pages: every page formats without a single warning, a link page
# points at a page that exists, and each program's page quotes every question
# the program asks and every refusal it prints.
#
#   manpages.sh <build directory>    (the build directory is not used)
set -u
root=$(cd "$(dirname "$0")/../../.." && pwd)
pages=$root/man
if ! command -v groff > /dev/null; then
  echo "groff not found: manual pages not checked"
  exit 0
fi
fail=0

for page in "$pages"/*.[1-9]; do
  name=$(basename "$page")
  first=$(head -n 1 "$page")
  if [[ $first == ".so "* ]]; then
    # A link page: the one line ".so manN/page.N", relative to the manual's root.
    target=${first#.so }
    if [ "$(wc -l < "$page")" != 1 ] || [[ $target != man${target##*.}/* ]] ||
       [ ! -f "$pages/$(basename "$target")" ]; then
      echo "$name: not a link to an existing page: $first"
      fail=1
    fi
    continue
  fi
  warnings=$(groff -man -Tutf8 -ww -z "$page" 2>&1)
  if [ $? != 0 ] || [ -n "$warnings" ]; then
    echo "$name:"
    echo "$warnings"
    fail=1
  fi
done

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
exit $fail
