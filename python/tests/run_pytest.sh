#!/bin/sh
# Runs the module's tests with the module's interpreter:
#   run_pytest.sh <python> <tests folder>
# Without pytest for that interpreter the tests are skipped (77), visibly;
# under CI=true that is a failure.
python=$1
tests=$2
if ! "$python" -c 'import pytest, numpy' 2>/dev/null; then
  echo "antenna_suite tests skipped: $python has no pytest or numpy (install python3-pytest, python3-numpy)"
  [ "${CI:-}" = true ] && exit 1
  exit 77
fi
cd "$tests" && exec "$python" -m pytest -q -p no:cacheprovider "$tests"
