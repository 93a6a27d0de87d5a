#!/usr/bin/env bash
# A volumetric validation against the single-position runs it replaces: ten
# positions (horizontal, 3 m to 3.9 m, source 1 m) at 30:1000:1 MHz with the
# default 1 cm receive scan, measured site attenuations at every frequency;
# one run of --positions, and ten runs of --measured one after another, both
# with the same --jobs.  Prints the median wall time of each and the CPU
# time of the last repetition.
#   volume.sh BUILD_DIR [JOBS] [REPETITIONS]
set -eu
sweep=$(cd "${1:-build}" && pwd)/sweepcalc/sweepcalc
jobs=${2:-$(nproc)}
reps=${3:-3}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
echo "position,distance_m,source_height_m,frequency_MHz,site_attenuation_dB" > volume.csv
for i in 0 1 2 3 4 5 6 7 8 9; do
  D=3.$i
  echo "frequency_MHz,site_attenuation_dB" > "p$i.csv"
  "$sweep" nsa --polarization h --distance "$D" --source-height 1 --frequencies 30:1000:1 --quiet --jobs "$jobs" |
    awk -F, -v D="$D" -v i="$i" 'NR > 1 { print $1 "," $11 >> ("p" i ".csv"); print "p" i "," D ",1," $1 "," $11 >> "volume.csv" }'
done
ten() {
  for i in 0 1 2 3 4 5 6 7 8 9; do
    "$sweep" nsa --polarization h --distance 3.$i --source-height 1 --measured "p$i.csv" --quiet --jobs "$jobs" \
      --csv "out$i.csv" 2> /dev/null || [ $? = 1 ]
  done
}
one() { "$sweep" nsa --polarization h --positions volume.csv --quiet --jobs "$jobs" --csv volume_out.csv 2> /dev/null || [ $? = 1 ]; }
median_ms() {
  local times=() s e
  for _ in $(seq "$reps"); do
    s=$(date +%s%N)
    "$1"
    e=$(date +%s%N)
    times+=($(( (e - s) / 1000000 )))
  done
  printf '%s\n' "${times[@]}" | sort -n | sed -n "$(( (reps + 1) / 2 ))p"
}
cpu() { /usr/bin/env time -f "%U %S" bash -c "$(declare -f "$1"); sweep=$sweep jobs=$jobs; $1" 2>&1 >/dev/null | tail -n 1 | awk '{ printf "%.2f s", $1 + $2 }'; }
echo "ten positions, one --positions run, --jobs $jobs: median $(median_ms one) ms, CPU $(cpu one)"
echo "ten --measured runs one after another, --jobs $jobs: median $(median_ms ten) ms, CPU $(cpu ten)"
# The same rows either way: the positions table holds each single run's rows.
for i in 0 1 2 3 4 5 6 7 8 9; do
  diff <(tail -n +2 "out$i.csv" | cut -d, -f1-) <(grep "^p$i," volume_out.csv | cut -d, -f2-) > /dev/null ||
    { echo "position p$i differs from its single run"; exit 1; }
done
echo "rows equal to the single runs'"
