#!/usr/bin/env bash
# lobeplot under a pseudo-terminal: the picture appears as braille characters
# fitted to the terminal's size, with the labels and the stop message below
# it; nothing but text is sent (no control sequences), and the terminal's
# settings are the same afterwards, also when the run ends with an error.
set -u
bin=$(realpath "$1")/lobeplot/lobeplot
source "$(dirname "$0")/common.bash"
need script stty
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1
fail=0

header() { printf '%s\r\n' "    $1" '     0.750' "     $2" '0.100E+31'; }

# Runs lobeplot in a terminal of 100 by 30 characters; the bytes it showed go
# to shown, its exit status to status.
run_in_terminal() {
  rm -f shown status before after
  script -qec "stty cols 100 rows 30; stty -g > before; LOBEPLOT_COPY='$work/copy.png' '$bin'; echo \$? > status; stty -g > after" \
    /dev/null < /dev/null > shown 2>&1
  if ! cmp -s before after; then echo "$1: terminal settings changed"; fail=1; fi
  if LC_ALL=C grep -q $'\e' shown; then echo "$1: control sequences sent"; cat -A shown | head -5; fail=1; fi
}

# Two blocks of three rows.
{ header 3 1.000; printf '%10.3f%10.3f\r\n' 2 -20 45 5 90 -3 2 -25 45 -2 89.99 -8; } > TAPE50
run_in_terminal picture
[ "$(cat status)" = 0 ] || { echo "picture: exit status $(cat status)"; fail=1; }
# Braille cells count as one column each.
LC_ALL=C sed 's/\xe2[\xa0-\xa3][\x80-\xbf]/x/g; s/\r//g' shown > columns
braille_lines=$(LC_ALL=C grep -c $'\xe2[\xa0-\xa3]' shown)
if [ "$braille_lines" -lt 10 ] || [ "$braille_lines" -gt 26 ]; then
  echo "picture: $braille_lines lines of braille for a terminal of 30 lines"; fail=1
fi
widest=$(awk '{ if (length($0) > w) w = length($0) } END { print w + 0 }' columns)
if [ "$widest" -gt 99 ] || [ "$widest" -lt 60 ]; then echo "picture: $widest columns wide in 100"; fail=1; fi
grep -v '^$' columns | tail -n 2 > last
if ! grep -qE '^ +-30 +10$' <(head -n 1 last) || [ "$(tail -n 1 last)" != "Execution terminated : 0" ]; then
  echo "picture: labels and stop message not below the picture:"; cat -A last; fail=1
fi
grep -q '^100' columns || { echo "picture: no label 100"; fail=1; }
[ -s copy.png ] || { echo "picture: no copy written"; fail=1; }

# A field that is not a number in the second block: the error report, exit
# status 255, nothing drawn, the terminal as it was.
{ header 1 1.000; printf '%10.3f%10.3f\r\n' 2 -20; printf '%s\r\n' '     2.000   -2x.000'; } > TAPE50
run_in_terminal error
[ "$(cat status)" = 255 ] || { echo "error: exit status $(cat status)"; fail=1; }
grep -q 'Error number 2519' shown || { echo "error: no report"; cat -A shown; fail=1; }
if LC_ALL=C grep -q $'\xe2[\xa0-\xa3]' shown; then echo "error: a picture was drawn"; fail=1; fi
exit $fail
