#!/usr/bin/env bash
# For every shipped answer file: end the input after each answer, and put a
# malformed answer in place of each one.  Every run must end through the
# error report naming the program (end of input -1, a bad number 2519 or
# 2514), with exit status 255 and never the normal stop.
set -u
build=$(realpath "$1")
root=$(cd "$(dirname "$0")/../../.." && pwd)
source "$(dirname "$0")/common.bash"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1
fail=0
runs=0

check() {  # $1 program, $2 input file, $3 expected code pattern, $4 label
  local prog=$1 status
  timeout 20 "$build/$prog/$prog" < "$2" > out 2> err
  status=$?
  runs=$((runs + 1))
  if [ "$status" != 255 ] || grep -q 'Execution terminated : 0' err ||
     ! grep -Eq "in $prog +Error number ($3)"$'\r' err; then
    echo "$4: status $status"; tail -c 300 err | cat -A; fail=1
  fi
}

for prog in lobecalc sitecalc fieldcalc; do
  [ -x "$build/$prog/$prog" ] || continue
  for answers in "$root"/examples/$prog-*.txt; do
    [ -e "$answers" ] || continue
    n=$(wc -l < "$answers")
    for k in $(seq 0 $((n - 1))); do
      head -n "$k" "$answers" > cut.txt
      # End of input at a pause resumes the run: only a missing answer fails.
      tail -n +"$((k + 1))" "$answers" | grep -q . || continue
      check "$prog" cut.txt '-1' "$(basename "$answers") ended after line $k"
    done
    for k in $(seq 1 "$n"); do
      line=$(sed -n "${k}p" "$answers")
      [ -n "$line" ] || continue  # a pause line
      awk -v k="$k" 'NR == k { print "x" ; next } { print }' "$answers" > bad.txt
      check "$prog" bad.txt '2519|2514' "$(basename "$answers") malformed line $k"
    done
  done
done
echo "$runs runs"
[ $runs -gt 0 ] || cannot_run "no program built, or no answer file"
exit $fail
