#!/usr/bin/env bash
# The moment-method model through sweepcalc: the 24-frequency table at both
# polarizations, 3 m and 10 m, and 30:1000:1 MHz at one geometry (horizontal,
# 3 m, source at 1 m), each with --model nec and the given jobs; then the
# engine's own cost per run, from a counting stand-in for nec2c on PATH.
#   moment.sh BUILD_DIR [JOBS]
set -eu
sweep=$(cd "${1:-build}" && pwd)/sweepcalc/sweepcalc
jobs=${2:-$(nproc)}
engine=$(command -v nec2c) || { echo "moment.sh: nec2c is not installed (Debian package nec2c)" >&2; exit 77; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
seconds() {
  local s e
  s=$(date +%s%N)
  "$@" > /dev/null
  e=$(date +%s%N)
  echo "$(((e - s) / 1000000)) ms"
}
echo "jobs: $jobs"
for g in "h 3 1" "h 10 1" "v 3 1.5" "v 10 1.5"; do
  set -- $g
  echo "table, $1 $2 m: $(seconds "$sweep" nsa --model nec --polarization $1 --distance $2 --source-height $3 --jobs "$jobs" --quiet)"
done
echo "30:1000:1, h 3 m: $(seconds "$sweep" nsa --model nec --polarization h --distance 3 --source-height 1 \
  --frequencies 30:1000:1 --jobs "$jobs" --quiet)"
# A broadband wire model: the shipped biconical's factor over its band, and
# a pair of them at 10 m.
bicone=$(cd "$(dirname "$0")/../examples" && pwd)/biconical.nec
echo "af --antenna biconical.nec 30:300:1: $(seconds "$sweep" af --antenna "$bicone" --frequencies 30:300:1 \
  --jobs "$jobs" --quiet)"
echo "nsa, two biconicals, h 10 m, 30:300:10: $(seconds "$sweep" nsa --tx-antenna "$bicone" --rx-antenna "$bicone" \
  --polarization h --distance 10 --source-height 2 --frequencies 30:300:10 --jobs "$jobs" --quiet)"
# Runs and structures of one 30:1000:10 sweep, and the cost of one run.
mkdir "$work/bin"
cat > "$work/bin/nec2c" << EOS
#!/bin/sh
s=\$(date +%s%N)
"$engine" "\$@"
status=\$?
e=\$(date +%s%N)
echo "\$(grep -c XQ "\${1#-i}") \$((e - s))" >> "$work/runs"
exit \$status
EOS
chmod +x "$work/bin/nec2c"
PATH="$work/bin:$PATH" "$sweep" nsa --model nec --polarization h --distance 3 --source-height 1 \
  --frequencies 30:1000:10 --jobs 1 --quiet > /dev/null
awk '{ runs++; structures += $1; ns += $2 } END {
  printf "30:1000:10 (98 rows), one job: %d runs, %d structures, %.1f ms per run, %.2f ms per structure\n",
    runs, structures, ns / runs / 1e6, ns / structures / 1e6 }' "$work/runs"
