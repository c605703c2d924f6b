#!/usr/bin/env bash
# Writes the recorded calibration fixtures of tests/stats/tail_fit_test.cpp: for
# each seed setting, the three samples a cold --calibrate measures for the first
# of 30 random pairs of 500 kb (GC 50 %, the pairs of bench/calibration.sh), and
# the scores of the chance alignments of all 30 pairs, both strands, searched
# at each threshold within 3 of the one the calibration gives the run at -E 10.
# usage: tests/data/calibration/make_fixtures.sh   (needs build/trevo; a few minutes)
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/../../.." && pwd)
TREVO=$ROOT/build/trevo
OUT=$ROOT/tests/data/calibration
WORK=$(mktemp -d /tmp/trevo-fixture-XXXXXX)
trap 'rm -rf "$WORK"' EXIT
GC=50
PAIRS=30
for p in $(seq 1 $PAIRS); do
  echo "$ROOT/bench/random_pair.py 500000 0.$GC $((GC * 100 + 2 * p)) $WORK/${p}a.fa"
  echo "$ROOT/bench/random_pair.py 500000 0.$GC $((GC * 100 + 2 * p + 1)) $WORK/${p}b.fa"
done | xargs -P 4 -L 1 python3
for mode in defaults fast sensitive; do
  opt=; [ $mode != defaults ] && opt=--$mode
  cache=$WORK/cache_$mode
  XDG_CACHE_HOME=$cache "$TREVO" $opt "$WORK/1a.fa" "$WORK/1b.fa" -d 3 -E 10 --calibrate --threads 4 > /dev/null 2> "$WORK/err"
  lambda=$(sed -n 's/^  calibrated lambda = \([^ ]*\).*/\1/p' "$WORK/err")
  K=$(sed -n 's/^  calibrated K      = \([^ ]*\).*/\1/p' "$WORK/err")
  # the run's threshold: its E-values keep the scores above it
  t=$(python3 -c "import math; print(math.floor(math.log($K * 2.5e11 / 10) / $lambda))")
  f=$OUT/$mode.txt
  {
    echo "# $mode, GC $GC %: written by make_fixtures.sh (calibrated lambda $lambda, K $K, threshold $t)"
    echo "run 2.5e11 $PAIRS"
    # the cache's samples, lowest threshold first: the slope search, then the two level searches
    for c in "$cache"/trevo/*.calibration; do
      echo "$(sed -n 's/^key threshold=\([0-9-]*\) .*/\1/p' "$c") $(sed -n 's/^area //p' "$c") $c"
    done | sort -n | while read -r th area c; do
      echo "sample $th $area"
      awk 'f && NF == 2 && $1 != "checksum" { print } /^scores / { f = 1 }' "$c"
    done
    for th in $(seq $((t - 3)) $((t + 3))); do
      # -L fixes the threshold: lambda 0.1 and the K whose threshold is th
      k=$(python3 -c "import math; print(10 * math.exp(0.1 * ($th + 0.5)) / 2.5e11)")
      seq 1 $PAIRS | xargs -P 4 -I{} sh -c "'$TREVO' $opt '$WORK/{}a.fa' '$WORK/{}b.fa' -d 3 -E 10 -L 0.1,$k --threads 1 \
        2> /dev/null | awk -v k=$k '!/^#/ { printf \"%d\\n\", (\$8 * log(2) + log(k)) / 0.1 + 0.5 }'" |
        sort -n | uniq -c | sort -k2,2nr | awk -v th=$th 'BEGIN { print "found " th } { print $2, $1 }'
    done
  } > "$f"
  echo "$f"
done
