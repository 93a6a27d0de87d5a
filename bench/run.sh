#!/usr/bin/env bash
# make bench: the micro-benchmarks, then whole runs from answer files, each
# against the same program ending at its first prompt (end of input), so the
# difference is the cost of the computation.
set -eu
build=$(cd "${1:-build}" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
echo "== micro-benchmarks ($(nproc) cores)"
"$build/bench/suite_bench" --benchmark_min_time=0.2 ${BENCH_FILTER:+--benchmark_filter=$BENCH_FILTER}

if ! command -v hyperfine > /dev/null && [ "$(id -u)" = 0 ] && command -v apt-get > /dev/null; then
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq hyperfine < /dev/null > /dev/null 2>&1 || true
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
echo
echo "== whole runs (medians; the empty run ends at the first prompt)"
cases=(
  "sitecalc site-scan-1000.txt"
  "lobecalc lobecalc-300-rows.txt"
  "fieldcalc fieldcalc-10000-rows.txt"
)
for c in "${cases[@]}"; do
  set -- $c
  bin=$build/$1/$1
  if command -v hyperfine > /dev/null; then
    hyperfine --warmup 5 --runs 50 --style basic -i \
      -n "$1 empty" "$bin < /dev/null" \
      -n "$1 $2" "$bin < $here/answers/$2" 2> /dev/null | grep -E 'Time|±|faster' || true
  fi
  # Without hyperfine, or in addition: a median of 21 runs by the shell clock.
  for input in /dev/null "$here/answers/$2"; do
    times=()
    for i in $(seq 21); do
      s=$(date +%s%N)
      "$bin" < "$input" > /dev/null 2>&1 || true
      e=$(date +%s%N)
      times+=($(( (e - s) / 1000 )))
    done
    median=$(printf '%s\n' "${times[@]}" | sort -n | sed -n 11p)
    printf '%-10s %-28s median %6d us\n' "$1" "$(basename "$input")" "$median"
  done
done

if [ -x "$build/sweepcalc/sweep_bench" ]; then
  echo
  echo "== sweepcalc"
  "$build/sweepcalc/sweep_bench" --benchmark_min_time=0.2
  bash "$here/sweep_set.sh" "$build"
  python3 "$here/nec_ratio.py" "$build"
  bash "$here/volume.sh" "$build"
  echo
  echo "== the moment-method model (nec2c)"
  bash "$here/moment.sh" "$build" || true
fi
