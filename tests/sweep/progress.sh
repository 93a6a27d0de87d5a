#!/usr/bin/env bash
# The progress line: on a terminal, updated in place and cleared before the
# summary; never with --quiet, never when standard error is not a terminal.
#   progress.sh BUILD_DIR
set -u
sweep=$(realpath "$1")/sweepcalc/sweepcalc
measured=$(cd "$(dirname "$0")/../.." && pwd)/examples/measured-nsa.csv
if ! command -v script > /dev/null; then
  [ "${CI:-}" = true ] && { echo "script is missing"; exit 1; }
  echo "skipped: needs script (util-linux)"; exit 77
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 2
fail=0
args="nsa --polarization h --distance 3 --source-height 1 --frequencies 30:1000:5 --measured $measured --csv out.csv"

# On a terminal (a pseudo-terminal of script's): progress, then a cleared
# line, then the summary on a line of its own.
script -qec "$sweep $args" /dev/null > tty.txt 2>&1
tr '\r' '\n' < tty.txt > lines.txt
grep -q '^sweepcalc: [0-9]* of 195 frequencies' lines.txt || { echo "no progress line on a terminal"; fail=1; }
grep -qx '2 of 24 frequencies outside ±4.00 dB' lines.txt || { echo "summary not on a line of its own"; fail=1; }
last_progress=$(grep -n 'frequencies$\|left *$' lines.txt | tail -n 1 | cut -d: -f1)
summary=$(grep -n 'outside' lines.txt | cut -d: -f1)
[ -n "$last_progress" ] && [ -n "$summary" ] && [ "$last_progress" -lt "$summary" ] || { echo "progress after the summary"; fail=1; }
grep -q '^ *$' lines.txt || { echo "the progress line is not cleared"; fail=1; }

# A volume counts its rows (five positions of 24 frequencies).
volume=$(cd "$(dirname "$measured")" && pwd)/validation-volume.csv
script -qec "$sweep nsa --polarization h --positions $volume --csv volume.csv" /dev/null > volume.txt 2>&1
tr '\r' '\n' < volume.txt | grep -q '^sweepcalc: [0-9]* of 120 rows' || { echo "no row count for a volume: $(cat -A volume.txt | head -c 300)"; fail=1; }

# --quiet on a terminal: the summary only.
script -qec "$sweep $args --quiet" /dev/null > quiet.txt 2>&1
[ "$(tr -d '\r' < quiet.txt)" = '2 of 24 frequencies outside ±4.00 dB' ] || { echo "--quiet printed: $(cat -A quiet.txt)"; fail=1; }

# Rows on the terminal: no progress line between them.
script -qec "$sweep ${args% --csv out.csv}" /dev/null > rows.txt 2>&1
grep -q 'of 195 frequencies' rows.txt && { echo "progress among rows on a terminal"; fail=1; }
grep -q '^1000,' <(tr -d '\r' < rows.txt) || { echo "rows on a terminal missing"; fail=1; }

# Ctrl-C on a terminal: the progress line is cleared, then the message, and
# the status is 130; SIGTERM and SIGHUP end with 143 and 129.
for pair in INT:130:interrupted TERM:143:terminated HUP:129:"hung up"; do
  sig=${pair%%:*} rest=${pair#*:}; want=${rest%%:*} said=${rest#*:}
  script -qec "timeout -s $sig --preserve-status 1 $sweep nsa --polarization h --distance 3 --source-height 1 \
    --frequencies 30:1000:0.01 --csv long.csv; echo status=\$?" /dev/null > sig.txt 2>&1
  tr '\r' '\n' < sig.txt > sig_lines.txt
  grep -qx "status=$want" sig_lines.txt || { echo "SIG$sig: $(tail -c 200 sig.txt | cat -A)"; fail=1; }
  before=$(grep -B1 -x "sweepcalc: $said" sig_lines.txt | head -n 1)
  [ -n "$(grep -x "sweepcalc: $said" sig_lines.txt)" ] && [ -z "${before// /}" ] && [ -n "$before" ] ||
    { echo "SIG$sig: the progress line is not cleared before the message: $(tail -c 200 sig.txt | cat -A)"; fail=1; }
  ls -A | grep -q long.csv && { echo "SIG$sig left $(ls -A)"; fail=1; }
done

# Not a terminal: the summary only.
$sweep $args 2> err.txt
[ "$(cat err.txt)" = '2 of 24 frequencies outside ±4.00 dB' ] || { echo "off a terminal: $(cat -A err.txt)"; fail=1; }
exit $fail
