#!/usr/bin/env bash
# The module's test runner leaves no process behind: a test that hangs (with a
# child of its own) ends at the runner's deadline, and when the runner itself
# is ended (SIGTERM, or SIGKILL as at CTest's deadline) pytest and its child
# go with it.
set -u
source "$(dirname "$0")/common.bash"
runner=$(cd "$(dirname "$0")/../../../python/tests" && pwd)/run_pytest.sh
# The module's interpreter, as the build found it.
python=$(sed -n 's/^SUITE_PYTHON:FILEPATH=//p' "$1/CMakeCache.txt" 2>/dev/null)
[ -n "$python" ] || cannot_run "no Python module in this build"
"$python" -c 'import pytest' 2>/dev/null || cannot_run "$python has no pytest"
need setpriv timeout
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail=0
mkdir "$work/tests"
cat > "$work/tests/test_hang.py" <<'PY'
import os, subprocess, time
def test_hangs():
    child = subprocess.Popen(["sleep", "300"])
    with open(os.environ["PIDS"], "w") as f:
        f.write(f"{os.getpid()} {child.pid}\n")
    time.sleep(300)
PY

alive() {  # a process that is gone or a zombie is not alive
  local state
  state=$(awk '{print $3}' "/proc/$1/stat" 2>/dev/null) || return 1
  [ "$state" != Z ]
}

limit=$((4 * ${SUITE_TIME_SCALE:-1}))  # the runner's deadline in the first run
run() {  # $1 = what ends it: deadline, TERM or KILL
  rm -f "$work/pids"
  PIDS=$work/pids SUITE_PYTEST_DEADLINE=$([ "$1" = deadline ] && echo "$limit" || echo 600) \
    bash -c 'exec "$@"' runner "$runner" "$python" "$work/tests" > "$work/out" 2>&1 &
  local runner_pid=$! pids="" _
  for _ in $(seq $((100 * ${SUITE_TIME_SCALE:-1}))); do [ -s "$work/pids" ] && break; sleep 0.1; done
  [ -s "$work/pids" ] || { echo "$1: the hanging test did not start"; cat "$work/out"; fail=1; return; }
  read -r -a pids < "$work/pids"
  [ "$1" = deadline ] || kill "-$1" "$runner_pid"
  local start=$SECONDS status
  { wait "$runner_pid"; } 2>/dev/null
  status=$?
  for _ in $(seq 50); do
    alive "${pids[0]}" || alive "${pids[1]}" || break
    sleep 0.1
  done
  local p
  for p in "${pids[@]}"; do
    if alive "$p"; then echo "$1: process $p outlived the runner"; kill -KILL "$p"; fail=1; fi
  done
  if [ "$1" = deadline ]; then
    [ "$status" = 124 ] || { echo "deadline: status $status, expected 124"; fail=1; }
    grep -q "no result within $limit s" "$work/out" || { echo "deadline: no message"; cat "$work/out"; fail=1; }
    [ $((SECONDS - start)) -le $((limit + 10)) ] || { echo "deadline: took $((SECONDS - start)) s"; fail=1; }
  fi
}

for how in deadline TERM KILL; do run "$how"; done
exit $fail
