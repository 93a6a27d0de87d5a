#!/usr/bin/env bash
# Ctrl-C while lobecalc shows its tables: exit status 254, the message, and a
# TAPE50 that holds whole records only (a readable prefix).
set -u
lobecalc=$(realpath "$1")/lobecalc/lobecalc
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
  wait_for "$2" "$3" "$4" || echo "the run did not get there"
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

# During a long table (the interrupt lands wherever the computation is).
run_until '299.79245\n0.25\n0.001\n0.001\n1\n0\n50\n0\n\n0.001\n0.001\n' TAPE50 4 .
whole_records 200003 any || fail=1
exit $fail
