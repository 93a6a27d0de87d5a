#!/usr/bin/env bash
# The interrupt key at a prompt, inside the pause and while a file is being
# written: the message, exit status 254, whole records only.
set -u
probe=$(realpath "$1")/tests/console_probe
source "$(dirname "$0")/common.bash"
need mkfifo
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1
fail=0

interrupt_at() {  # $1 = steps, $2 = answers given, $3/$4 = file and text to wait for
  rm -f in.fifo out err
  mkfifo in.fifo
  PROBE=$1 "$probe" < in.fifo > out 2> err &
  local pid=$!
  exec 3> in.fifo
  printf "$2" >&3
  local reached=0
  for _ in $(seq 200); do grep -q "$4" "$3" 2>/dev/null && { reached=1; break; }; sleep 0.1; done
  [ $reached = 1 ] || { echo "$1: the run did not get to the point to interrupt"; fail=1; }
  sleep 0.1
  kill -INT "$pid"
  wait "$pid"
  local status=$?
  exec 3>&-
  if [ "$status" != 254 ]; then echo "$1: exit status $status, expected 254"; fail=1; fi
  if ! printf '\r\nExecution terminated because of CTRL-BREAK\r\n' | cmp -s - <(tail -c 46 err); then
    echo "$1: message missing"; cat -A err; fail=1
  fi
  # The final line break follows whatever the screen showed.
  if [ "$(tail -c 2 out | od -An -c | tr -d ' ')" != '\r\n' ]; then echo "$1: no final line break"; fail=1; fi
}

interrupt_at rr '1\n' out 'REAL =' # waiting at the second prompt
interrupt_at rpr '1\n' err 'suspended'  # inside the pause
interrupt_at rwwwwr '2.5\n' out 'REAL =' # after four file records
if [ "$(cat PROBE.TXT | od -An -c | tr -s ' ' | tr -d '\n')" != "$(printf '     2.500    -2.500\r\n%.0s' 1 2 3 4 | od -An -c | tr -s ' ' | tr -d '\n')" ]; then
  echo "file does not hold the four whole records"; cat -A PROBE.TXT; fail=1
fi
exit $fail
