#!/usr/bin/env bash
# The suite's main job on a shipped example: a horizontal dipole over a lossy
# ground through lobecalc, then its gain patterns drawn by lobeplot.
set -eu
build=$(cd "${1:-build}" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
out=$here/../out
mkdir -p "$out"
cd "$out"
echo "== lobecalc < examples/lobecalc-ground.txt (run in out/)"
"$build/lobecalc/lobecalc" < "$here/lobecalc-ground.txt" | tr -d '\r'
echo
if [ -x "$build/lobeplot/lobeplot" ]; then
  echo "== lobeplot (reads out/TAPE50)"
  LOBEPLOT_COPY="$out/lobeplot.png" "$build/lobeplot/lobeplot" | tr -d '\r'
  echo
  echo "The pattern file is out/TAPE50; the plot is out/lobeplot.png"
else
  echo "The pattern file is out/TAPE50"
fi
