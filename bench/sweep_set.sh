#!/usr/bin/env bash
# The full site-validation set through sweepcalc: five NSA sweeps at
# 30:1000:1 MHz with the default 1 cm receive scan (horizontal 3 m and 10 m,
# vertical 3 m and 10 m with the source at 1 m, vertical 10 m with the source
# at 1.5 m), all at once with every core, and one after another on one core.
#   sweep_set.sh BUILD_DIR
set -eu
sweep=$(cd "${1:-build}" && pwd)/sweepcalc/sweepcalc
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
set_of_five() {
  local jobs=$1 mode=$2 i=0
  for g in "h 3 1" "h 10 1" "v 3 1" "v 10 1" "v 10 1.5"; do
    set -- $g
    i=$((i + 1))
    if [ "$mode" = parallel ]; then
      "$sweep" nsa --polarization $1 --distance $2 --source-height $3 --frequencies 30:1000:1 --quiet \
        $jobs --csv "$work/$i.csv" &
    else
      "$sweep" nsa --polarization $1 --distance $2 --source-height $3 --frequencies 30:1000:1 --quiet \
        $jobs --csv "$work/$i.csv"
    fi
  done
  wait
}
median_ms() {
  local times=() s e
  for _ in $(seq "$1"); do
    s=$(date +%s%N)
    set_of_five "$2" "$3"
    e=$(date +%s%N)
    times+=($(( (e - s) / 1000000 )))
  done
  printf '%s\n' "${times[@]}" | sort -n | sed -n "$(( ($1 + 1) / 2 ))p"
}
echo "full validation set, all five at once, every core ($(nproc)): median $(median_ms 7 "" parallel) ms"
echo "full validation set, one after another, --jobs 1:      median $(median_ms 3 "--jobs 1" serial) ms"
geometries=0
for i in 1 2 3 4 5; do
  # Each computed row scans its receive heights: count them from the row.
  geometries=$(( geometries + $(awk -F, 'NR > 1 && $6 != "" { n += int(($4 - $3) / $5 + 1.0001) } END { print n + 0 }' "$work/$i.csv") ))
done
echo "coupled geometries in the set: $geometries"
