#!/usr/bin/env bash
# Output that cannot be written, files that cannot be made and a close that
# fails: each run ends through the error report with a code and exit status
# 255, never with the normal stop; a closed pipe ends the program at once.
set -u
build=$(realpath "$1")
root=$(cd "$(dirname "$0")/../../.." && pwd)
source "$(dirname "$0")/common.bash"
need python3
work=$(mktemp -d)
trap 'chmod -R u+w "$work"; rm -rf "$work"' EXIT
fail=0

expect_report() {  # $1 label, $2 status, $3 code, $4 stderr file
  if [ "$2" != 255 ] || grep -q 'Execution terminated : 0' "$4" || ! grep -q "Error number $3"$'\r' "$4"; then
    echo "$1: status $2"; cat -A "$4" | tail -5; fail=1
  fi
}

run_in() {  # $1 dir, $2 program, $3 answers; sets status
  (cd "$1" && timeout 20 "$build/$2/$2" < "$3" > out 2> err)
  status=$?
}

lobe=$root/examples/lobecalc-ground.txt
scan=$root/examples/sitecalc-scan.txt

# Standard output on a full device.
for prog in lobecalc sitecalc fieldcalc; do
  answers=$(ls "$root"/examples/$prog-*.txt | head -1)
  (cd "$work" && timeout 20 "$build/$prog/$prog" < "$answers" > /dev/full 2> err)
  expect_report "$prog > /dev/full" $? 3026 "$work/err"
done

# A pattern or loss file that cannot be created or written.
for prog in lobecalc sitecalc; do
  tape=TAPE50; answers=$lobe
  [ $prog = sitecalc ] && tape=TAPE30 answers=$scan
  d=$work/$prog-dir; mkdir -p "$d/$tape"
  run_in "$d" $prog "$answers"; expect_report "$prog: $tape is a directory" $status 3012 "$d/err"
  d=$work/$prog-full; mkdir -p "$d"; ln -s /dev/full "$d/$tape"
  run_in "$d" $prog "$answers"; expect_report "$prog: $tape on a full device" $status 3026 "$d/err"
  if [ "$(id -u)" != 0 ]; then  # root may write anywhere
    d=$work/$prog-ro; mkdir -p "$d"; chmod a-w "$d"
    (cd "$d" && timeout 20 "$build/$prog/$prog" < "$answers" > /dev/null 2> "$work/ro-err")
    expect_report "$prog: read-only directory" $? 3012 "$work/ro-err"
  fi
done

# lobeplot: TAPE50 that is a directory.
d=$work/plot-dir; mkdir -p "$d/TAPE50"
(cd "$d" && LOBEPLOT_COPY=$d/copy.png timeout 20 "$build/lobeplot/lobeplot" > out 2> err)
expect_report "lobeplot: TAPE50 is a directory" $? 3012 "$d/err"

# A closed pipe: the program ends at once, reporting the failed write.  The
# reading end is closed before the program starts, so that its first write
# fails whatever the timing.
for prog in lobecalc sitecalc fieldcalc; do
  answers=$(ls "$root"/examples/$prog-*.txt | head -1)
  start=$(date +%s)
  (cd "$work" && python3 -c '
import os, subprocess, sys
r, w = os.pipe()
os.close(r)
with open(sys.argv[2]) as answers, open("err", "w") as err:
    sys.exit(subprocess.run(["timeout", "20", sys.argv[1]], stdin=answers, stdout=w, stderr=err).returncode)
' "$build/$prog/$prog" "$answers")
  expect_report "$prog into a closed pipe" $? 3026 "$work/err"
  if [ $(( $(date +%s) - start )) -gt 5 ]; then echo "$prog into a closed pipe: too slow"; fail=1; fi
done

# A close that fails (the preloaded library makes close() of a file being
# written fail with EIO): the statement that closed TAPE50 reports it, and
# the file still holds every record of the run.
shim=$build/tests/libclose_fails.so
if [ ! -f "$shim" ]; then
  echo "$shim is missing"; fail=1
else
  d=$work/close-fails; mkdir -p "$d"
  (cd "$d" && LD_PRELOAD=$shim ASAN_OPTIONS=verify_asan_link_order=0 timeout 20 "$build/lobecalc/lobecalc" \
     < "$lobe" > out 2> err)
  expect_report "lobecalc: closing TAPE50 fails" $? 3026 "$d/err"
  cmp -s "$d/TAPE50" "$root/tests/e2e/lobecalc/horizontal_lossy_ground/files/TAPE50" ||
    { echo "lobecalc: closing TAPE50 fails: the file lacks records"; fail=1; }
fi
exit $fail
