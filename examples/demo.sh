#!/usr/bin/env bash
# The suite's main job on a shipped example: a horizontal dipole over a lossy
# ground through lobecalc, then its gain patterns drawn by lobeplot; and a
# site validation by sweepcalc against a measured NSA, one of a volume from a
# receiver's readings, and the whole matrix of positions, polarizations and
# source heights with its report.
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
if [ -x "$build/sweepcalc/sweepcalc" ]; then
  echo
  echo "== sweepcalc nsa: site validation at 3 m, horizontal, against examples/measured-nsa.csv"
  status=0
  "$build/sweepcalc/sweepcalc" nsa --polarization horizontal --distance 3 --source-height 1 \
    --measured "$here/measured-nsa.csv" --csv "$out/nsa.csv" --plot "$out/nsa.png" || status=$?
  # Status 1 is the verdict (a frequency outside the tolerance), not a failure of the demo.
  [ "$status" -le 1 ] || exit "$status"
  head -n 4 "$out/nsa.csv"
  echo "..."
  echo "The table is out/nsa.csv; the plot is out/nsa.png"
  echo
  echo "== sweepcalc nsa: a volume of five positions from a receiver's readings (examples/validation-volume.csv)"
  status=0
  "$build/sweepcalc/sweepcalc" nsa --polarization horizontal --positions "$here/validation-volume.csv" \
    --tx-af "$here/validation-af-tx.csv" --rx-af "$here/validation-af-rx.csv" \
    --csv "$out/volume.csv" --plot "$out/volume.png" || status=$?
  [ "$status" -le 1 ] || exit "$status"
  echo "The table is out/volume.csv; the plot is out/volume.png"
  echo
  echo "== sweepcalc nsa: the whole matrix (examples/validation-matrix.csv) with its report"
  status=0
  # From the top of the tree, so that the report names the inputs as the
  # README does.
  (cd "$here/.." && "$build/sweepcalc/sweepcalc" nsa --positions examples/validation-matrix.csv \
    --tx-af examples/validation-af-tx.csv --rx-af examples/validation-af-rx.csv --coupling model \
    --csv out/matrix.csv --plot out/matrix.png --report out/matrix.pdf \
    --meta "lab=Example EMC laboratory" --meta "site=3 m semi-anechoic chamber" --meta "operator=demo") || status=$?
  [ "$status" -le 1 ] || exit "$status"
  echo "The table is out/matrix.csv, the plot out/matrix.png, the report out/matrix.pdf"
fi
