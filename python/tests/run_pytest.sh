#!/bin/sh
# Runs the module's tests with the module's interpreter:
#   run_pytest.sh <python> <tests folder>
# Without pytest for that interpreter the tests are skipped (77), visibly;
# under CI=true that is a failure.
#
# pytest runs in a process group of its own (the timer's) under a deadline (45 s, times
# SUITE_TIME_SCALE), and goes with this script: a signal here ends the whole
# group; were this script killed outright (as CTest does at its deadline), the
# kernel sends the timer SIGTERM, which it passes on to the group (SIGKILL 5 s
# later), and a pytest whose timer is gone gets SIGKILL.  No process of the
# test outlives it.
python=$1
tests=$2
if ! "$python" -c 'import pytest, numpy' 2>/dev/null; then
  echo "antenna_suite tests skipped: $python has no pytest or numpy (install python3-pytest, python3-numpy)"
  [ "${CI:-}" = true ] && exit 1
  exit 77
fi
cd "$tests" || exit 1
limit=${SUITE_PYTEST_DEADLINE:-$((45 * ${SUITE_TIME_SCALE:-1}))}
setpriv --pdeathsig TERM timeout -k 5 "$limit" \
  setpriv --pdeathsig KILL "$python" -m pytest -q -p no:cacheprovider "$tests" &
group=$!
trap 'kill -KILL "-$group" 2>/dev/null; exit 143' TERM INT HUP
wait "$group"
status=$?
# Whatever pytest left behind in its group goes with it.
kill -KILL "-$group" 2>/dev/null
[ "$status" = 124 ] && echo "antenna_suite tests: no result within $limit s"
exit "$status"
