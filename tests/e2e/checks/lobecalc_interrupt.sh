#!/usr/bin/env bash
# Ctrl-C while lobecalc shows its tables: exit status 254, the message, a
# TAPE50 that holds whole records only (a readable prefix), and a screen that
# ends with whole table rows, every row written before the interrupt shown.
set -u
lobecalc=$(realpath "$1")/lobecalc/lobecalc
source "$(dirname "$0")/common.bash"
need python3 mkfifo
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1
fail=0

whole_records() {  # every record ends in CR LF and has the width of its kind
  python3 - "$1" "$2" <<'PY'
import sys
data = open("TAPE50", "rb").read()
want = int(sys.argv[1]); exact = sys.argv[2] == "exact"
if not data.endswith(b"\r\n"):
    sys.exit("last record is cut")
recs = data[:-2].split(b"\r\n")
widths = [5, 10, 10, 9] + [20] * (len(recs) - 4)
if any(len(r) != w for r, w in zip(recs, widths)):
    sys.exit("a record has the wrong width")
if (exact and len(recs) != want) or len(recs) > want:
    sys.exit("%d records, expected %s %d" % (len(recs), "exactly" if exact else "at most", want))
PY
}

# Waits (up to 20 s) until file $1 holds $2 lines matching $3.
wait_for() {
  for _ in $(seq 200); do
    [ "$(grep -c "$3" "$1" 2>/dev/null)" -ge "$2" ] && return 0
    sleep 0.1
  done
  return 1
}

run_until() {  # $1 answers, $2 file, $3 count, $4 pattern that must show before the interrupt
  rm -f TAPE50 in.fifo
  mkfifo in.fifo
  "$lobecalc" < in.fifo > out 2> err &
  local pid=$!
  exec 3> in.fifo
  printf "$1" >&3
  wait_for "$2" "$3" "$4" || { echo "the run did not get to the point to interrupt"; fail=1; }
  kill -INT "$pid"
  wait "$pid"
  status=$?
  exec 3>&-
  if [ "$status" != 254 ]; then echo "exit status $status, expected 254"; fail=1; fi
  grep -q 'Execution terminated because of CTRL-BREAK' err || { echo "no interrupt message"; fail=1; }
}

# At the pause between the two tables: header and the whole H-plane block.
run_until '299.79245\n0.25\n0.001\n0.001\n1\n1\n0.5\n1\n1\n50\n0\n\n2\n10\n' err 2 'Execution suspended'
whole_records 15 exact || fail=1

# The screen after an interrupt inside a table: the final line break follows
# a whole row, and the rows shown are those of the file (each row goes to the
# screen just before its record goes to the file).
whole_rows() {
  python3 - <<'PY'
import re, sys
screen = open("out", "rb").read()
if not screen.endswith(b"\r\n"):
    sys.exit("no final line break")
lines = screen[:-2].split(b"\r\n")
row = re.compile(rb" *-?[0-9]*\.[0-9]{2} *-?[0-9]*\.[0-9]{2}")
if len(lines[-1]) != 29 or not row.fullmatch(lines[-1]):
    sys.exit("the screen ends with a cut row: %r" % lines[-1][-40:])
shown = sum(1 for l in lines if len(l) == 29 and row.fullmatch(l))
records = open("TAPE50", "rb").read().count(b"\r\n") - 4
if shown - records not in (0, 1):
    sys.exit("%d rows on the screen, %d gain records in the file" % (shown, records))
PY
}

gain_records() { echo $(( $(grep -c . TAPE50 2>/dev/null || echo 4) - 4 )); }

# Stops the process $1 and waits until it is stopped.
halt() {
  kill -STOP "$1"
  local stat
  for _ in $(seq 500); do
    read -r stat < "/proc/$1/stat" || return 1
    stat=${stat##*) }
    [ "${stat%% *}" = T ] && return 0
    sleep 0.01
  done
  return 1
}

# During a long table, some way into it (the interrupt lands wherever the
# computation is).  The table takes a fraction of a second, less than a
# loaded machine may take between seeing a record and sending a signal: so
# the run is stopped, looked at, and interrupted only where it is still
# inside the table (the interrupt comes as it goes on), else let go on and
# looked at again.  A run that has left the table when first seen well into
# it is tried again.
answers='299.79245\n0.25\n0.001\n0.001\n1\n0\n50\n0\n\n0.001\n0.001\n'
rm -f TAPE50
printf "$answers\n" | "$lobecalc" > /dev/null 2>&1  # a whole run: the table's length
table=$(( $(gain_records) / 2 ))
inside=0
for _ in 1 2 3 4 5; do
  rm -f TAPE50 in.fifo
  mkfifo in.fifo
  "$lobecalc" < in.fifo > out 2> err &
  pid=$!
  exec 3> in.fifo
  printf "$answers" >&3
  for _ in $(seq 2000); do
    sleep 0.01
    halt "$pid" || break
    rows=$(gain_records)
    [ "$rows" -ge 1000 ] && break
    kill -CONT "$pid"
  done
  [ "$rows" -lt "$table" ] && inside=1
  kill -INT "$pid"
  kill -CONT "$pid"
  wait "$pid"
  status=$?
  exec 3>&-
  [ "$inside" = 1 ] && break
done
if [ "$inside" != 1 ]; then
  echo "no run could be stopped inside the table"
  fail=1
else
  if [ "$status" != 254 ]; then echo "exit status $status, expected 254"; fail=1; fi
  grep -q 'Execution terminated because of CTRL-BREAK' err || { echo "no interrupt message"; fail=1; }
  whole_records 200003 any || fail=1
  whole_rows || fail=1
fi
exit $fail
