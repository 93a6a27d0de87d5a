#!/usr/bin/env bash
# Runs one recorded dialogue and compares everything it produced, byte for byte.
#
#   run_case.sh <program binary> <case directory>
#
# A case directory holds:
#   input        the answer file given on standard input (absent: no input at all)
#   args         optional command-line arguments, one line, split on blanks
#   setup        optional shell snippet run in the scratch directory first
#   env          optional environment settings, one NAME=value per line
#   stdout       expected standard output
#   stderr       expected standard error
#   status       expected exit status (absent: 0)
#   files/       expected files left in the working directory (TAPE50, ...)
#   absent       optional names of files the run must not leave, one per line
# With REGEN=1 the expectations are rewritten from the actual run instead.
set -u
bin=$(realpath "$1")
case_dir=$(cd "$2" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

cd "$work" || exit 2
if [ -f "$case_dir/setup" ]; then
  CASE_DIR=$case_dir bash "$case_dir/setup" || { echo "setup failed"; exit 2; }
fi
args=()
[ -f "$case_dir/args" ] && read -r -a args < "$case_dir/args"
input=/dev/null
envs=()
if [ -f "$case_dir/env" ]; then
  while IFS= read -r line; do [ -n "$line" ] && envs+=("$line"); done < "$case_dir/env"
fi
[ -f "$case_dir/input" ] && input=$case_dir/input
before=$(ls -A)
timeout $((10 * ${SUITE_TIME_SCALE:-1})) env -u COMSPEC LOBEPLOT_COPY="${LOBEPLOT_COPY:-$work/lobeplot.png}" "${envs[@]}" "$bin" "${args[@]}" \
  < "$input" > "$work/.stdout" 2> "$work/.stderr"
status=$?

if [ "${REGEN:-0}" = 1 ]; then
  cp "$work/.stdout" "$case_dir/stdout"
  cp "$work/.stderr" "$case_dir/stderr"
  if [ "$status" = 0 ]; then rm -f "$case_dir/status"; else echo "$status" > "$case_dir/status"; fi
  if [ -d "$case_dir/files" ]; then
    for f in "$case_dir/files"/*; do [ -e "$f" ] && cp "$work/$(basename "$f")" "$f"; done
  fi
  echo "regenerated $case_dir"
  exit 0
fi

fail=0
expect_status=0
[ -f "$case_dir/status" ] && expect_status=$(cat "$case_dir/status")
if [ "$status" != "$expect_status" ]; then
  echo "exit status $status, expected $expect_status"
  fail=1
fi
for s in stdout stderr; do
  if ! cmp -s "$work/.$s" "$case_dir/$s"; then
    echo "--- $s differs (expected, actual):"
    diff <(cat -A "$case_dir/$s") <(cat -A "$work/.$s") | head -40
    fail=1
  fi
done
if [ -d "$case_dir/files" ]; then
  for f in "$case_dir/files"/*; do
    [ -e "$f" ] || continue
    name=$(basename "$f")
    if ! cmp -s "$f" "$work/$name"; then
      echo "--- file $name differs (expected, actual):"
      diff <(cat -A "$f") <(cat -A "$work/$name" 2>&1) | head -40
      fail=1
    fi
  done
fi
if [ -f "$case_dir/absent" ]; then
  while IFS= read -r name; do
    [ -n "$name" ] && [ -e "$work/$name" ] && { echo "--- $name exists but must not"; fail=1; }
  done < "$case_dir/absent"
fi
exit $fail
