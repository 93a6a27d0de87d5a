#!/usr/bin/env bash
# Re-records every dialogue transcript of one program (or all) from the
# current build.  Review the diff before committing: the positions in
# "Called at" lines and the statement numbers follow the source, everything
# else must stay as it is.
#   tests/e2e/regen.sh build [program]
set -eu
build=$(realpath "$1")
here=$(cd "$(dirname "$0")" && pwd)
for prog in ${2:-console_probe lobecalc sitecalc fieldcalc lobeplot sweepcalc}; do
  bin=$build/$prog/$prog
  [ "$prog" = console_probe ] && bin=$build/tests/console_probe
  [ -x "$bin" ] || continue
  cases=$here/$prog
  [ "$prog" = sweepcalc ] && cases=$here/../sweep/cases
  for c in "$cases"/*/; do REGEN=1 "$here/run_case.sh" "$bin" "${c%/}" > /dev/null; done
done
