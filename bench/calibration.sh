#!/usr/bin/env bash
# What the E-values promise, with and without --calibrate:
#  1. random pairs (PAIRS, default 30, pairs of 500 kb per composition, GC 30,
#     50 and 70 %, both strands, -E 10 -d 2) for the defaults, --fast and
#     --sensitive: the alignments at E <= 10, 1 and 0.1, expected 10, 1 and 0.1
#     per pair, beside their 99 % Poisson intervals;
#  2. a genome against its reversed (not complemented) copy, where every
#     alignment is a chance hit (S. aureus COL, both strands);
#  3. the planted segments found at E <= 1e-3 on the simulated pairs of
#     bench/simulate.py, scored by bench/evaluate.py, with and without.
# Also the cost of the calibration (the first run of each pair's composition;
# later runs read the cache).
#
# usage: bench/calibration.sh [GENOME.fasta.gz]   (default ../shared/data/COL.fasta.gz)
# PAIRS=N pairs per composition (30: about 5 minutes on 12 idle processors, as
# JOBS=6 runs of THREADS=2 threads at once); SECTIONS="pairs" leaves out 2 and 3;
# SETTINGS="sensitive" measures that seed setting alone (of defaults fast sensitive).
# BENCH_TOOLS=DIR takes simulate.py and evaluate.py from DIR instead of bench/.
# TREVO_OPTIONS="..." adds options to every trevo run of sections 2 and 3.
# Needs build/trevo (make) and python3; nothing is written into the project.
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/.." && pwd)
TREVO=$ROOT/build/trevo
GENOME=${1:-$ROOT/../shared/data/COL.fasta.gz}
PAIRS=${PAIRS:-30}
JOBS=${JOBS:-6}
THREADS=${THREADS:-2}
SECTIONS=${SECTIONS:-"pairs genome simulated"}
SETTINGS=${SETTINGS:-"defaults fast sensitive"}
WORK=$(mktemp -d /tmp/trevo-calibration-XXXXXX)
trap 'rm -rf "$WORK"' EXIT
export XDG_CACHE_HOME=$WORK/cache  # a fresh cache: the first calibration is measured
PY=${PYTHON:-python3}
[ -x "$TREVO" ] || { echo "build/trevo is missing: run make first" >&2; exit 1; }
read -r -a OPTS <<< "${TREVO_OPTIONS:-}"
[ ${#OPTS[@]} -gt 0 ] && echo "(every trevo run of the genome and simulated sections with: ${OPTS[*]})" && echo

# the first sequence of a FASTA file, reversed but not complemented
cat > "$WORK/reverse.py" <<'PYEOF'
import sys
name, seq = None, []
for line in open(sys.argv[1]):
    if line.startswith(">"):
        if name is not None:
            break
        name = line[1:].split()[0]
    else:
        seq.append(line.strip())
s = "".join(seq)[::-1]
with open(sys.argv[2], "w") as f:
    f.write(">%s_reversed\n" % name)
    for i in range(0, len(s), 80):
        f.write(s[i:i + 80] + "\n")
PYEOF

# counts of E <= 10, 1, 0.1 in a -d 3 output
count() { awk '!/^#/ { if ($9 <= 10) a++; if ($9 <= 1) b++; if ($9 <= 0.1) c++ } END { printf "%d\t%d\t%d", a, b, c }' "$1"; }
now() { date +%s.%N; }

# the smallest and largest counts of the 99 % interval of a Poisson law
interval() {
  "$PY" -c 'import math, sys
m = float(sys.argv[1]); p = math.exp(-m); cdf = p; k = 0; low = 0 if cdf >= 0.005 else -1
while cdf < 0.995:
    k += 1; p *= m / k; cdf += p
    if low < 0 and cdf >= 0.005: low = k
print("%d-%d" % (low, k))' "$1"
}
inside() { awk -v n="$1" -v r="$2" 'BEGIN { split(r, x, "-"); printf "%s", (n >= x[1] && n <= x[2]) ? "" : " (out)" }'; }
# one pair with one seed setting: ungapped and --calibrate, each setting with its own cache
pair_run() {
  local setting=$1 gc=$2 p=$3 opt=
  [ "$setting" = defaults ] || opt=--$setting
  local a=$WORK/gc${gc}_${p}a.fa b=$WORK/gc${gc}_${p}b.fa out=$WORK/$setting/gc${gc}_$p
  "$TREVO" $opt "$a" "$b" -d 2 -E 10 --threads "$THREADS" > "$out.plain" 2> /dev/null
  XDG_CACHE_HOME=$WORK/cache/$setting "$TREVO" $opt "$a" "$b" -d 2 -E 10 --calibrate --threads "$THREADS" \
    > "$out.calib" 2> "$out.err"
}
export -f pair_run
export TREVO WORK THREADS
if [[ " $SECTIONS " == *" pairs "* ]]; then
  for gc in 30 50 70; do
    for p in $(seq 1 "$PAIRS"); do
      echo "$ROOT/bench/random_pair.py 500000 0.$gc $((gc * 100 + 2 * p)) $WORK/gc${gc}_${p}a.fa"
      echo "$ROOT/bench/random_pair.py 500000 0.$gc $((gc * 100 + 2 * p + 1)) $WORK/gc${gc}_${p}b.fa"
    done
  done | xargs -P "$JOBS" -L 1 "$PY"
  for setting in $SETTINGS; do
    mkdir -p "$WORK/$setting"
    for gc in 30 50 70; do for p in $(seq 1 "$PAIRS"); do echo "$setting $gc $p"; done; done
  done | xargs -P "$JOBS" -L 1 bash -c 'pair_run "$@"' pair_run
  r10=$(interval "$((PAIRS * 10))"); r1=$(interval "$PAIRS"); r01=$(interval "$(awk -v n="$PAIRS" 'BEGIN { print n / 10 }')")
  echo "## Random pairs: $PAIRS x (500 kb against 500 kb) per composition, both strands, -E 10 -d 2"
  echo
  echo "Expected $((PAIRS * 10)) / $PAIRS / $(awk -v n="$PAIRS" 'BEGIN { print n / 10 }'); 99 % Poisson intervals $r10, $r1, $r01 (\"(out)\" marks a count outside)."
  echo "Calibration: the seconds each cold calibration took (median, smallest and largest, $THREADS threads, $JOBS runs at once); lambda and K: the median pair's."
  echo
  echo "| options | GC | mode | E <= 10 | E <= 1 | E <= 0.1 | calibration (s) | lambda | K |"
  echo "|---|---|---|---|---|---|---|---|---|"
  for setting in $SETTINGS; do
    for gc in 30 50 70; do
      for mode in plain calib; do
        read -r a b c < <(cat "$WORK/$setting"/gc${gc}_*.$mode |
          awk '!/^#/ { if ($11 <= 10) a++; if ($11 <= 1) b++; if ($11 <= 0.1) c++ } END { print a + 0, b + 0, c + 0 }')
        if [ $mode = plain ]; then
          printf '| %s | %s %% | ungapped | %s | %s | %s | | | |\n' "$setting" "$gc" "$a" "$b" "$c"
        else
          cost=$(sed -n 's/.*measured in \([0-9.]*\)s.*/\1/p' "$WORK/$setting"/gc${gc}_*.err | sort -n |
            awk '{ v[NR] = $1 } END { if (NR) printf "%s (%s-%s)", v[int((NR + 1) / 2)], v[1], v[NR] }')
          stats=$(for e in "$WORK/$setting"/gc${gc}_*.err; do
            echo "$(sed -n 's/^  calibrated lambda = \([^ ]*\).*/\1/p' "$e") $(sed -n 's/^  calibrated K      = \([^ ]*\).*/\1/p' "$e")"
          done | sort -n | awk '{ v[NR] = $0 } END { print v[int((NR + 1) / 2)] }')
          printf '| %s | %s %% | --calibrate | %s%s | %s%s | %s%s | %s | %s | %s |\n' "$setting" "$gc" \
            "$a" "$(inside "$a" "$r10")" "$b" "$(inside "$b" "$r1")" "$c" "$(inside "$c" "$r01")" "${cost:-cache}" $stats
        fi
      done
    done
  done
fi

echo
if [[ " $SECTIONS " != *" genome "* ]]; then
  :
elif [ -f "$GENOME" ]; then
  gunzip -c "$GENOME" > "$WORK/genome.fa"
  "$PY" "$WORK/reverse.py" "$WORK/genome.fa" "$WORK/reversed.fa"
  "$PY" - "$WORK/genome.fa" > "$WORK/first.fa" <<'PYEOF'
import sys
out, seen = [], 0
for line in open(sys.argv[1]):
    if line.startswith(">"):
        seen += 1
        if seen > 1:
            break
    out.append(line)
sys.stdout.write("".join(out))
PYEOF
  echo "## $(basename "$GENOME" .fasta.gz) against its reversed copy (first sequence, both strands, -E 10; every alignment is a chance hit, expected 10 / 1 / 0.1)"
  echo
  echo "| mode | E <= 10 | E <= 1 | E <= 0.1 | wall (s) |"
  echo "|---|---|---|---|---|"
  for mode in ungapped --calibrate; do
    flag=; [ "$mode" = --calibrate ] && flag=--calibrate
    t0=$(now)
    "$TREVO" "${OPTS[@]}" "$WORK/first.fa" "$WORK/reversed.fa" -d 3 -E 10 $flag > "$WORK/out" 2> "$WORK/err"
    t1=$(now)
    printf '| %s | %s | %s | %s | %.1f |\n' "$mode" $(count "$WORK/out") "$(echo "$t1 - $t0" | bc -l)"
  done
else
  echo "($GENOME not found: the genome rows are left out)"
fi

echo
TOOLS=${BENCH_TOOLS:-$ROOT/bench}  # where simulate.py and evaluate.py live
SIM=$TOOLS/simulate.py; EVAL=$TOOLS/evaluate.py
if [[ " $SECTIONS " != *" simulated "* ]]; then
  :
elif [ -f "$SIM" ] && [ -f "$EVAL" ]; then
  echo "## Simulated pairs (bench/simulate.py, 50 segments of 500 bp): found at E <= 1e-3 (and false positives)"
  echo
  echo "| identity | ungapped | --calibrate |"
  echo "|---|---|---|"
  for id in 95 85 75 70 65 60 55; do
    "$PY" "$SIM" --identity "$id" "$WORK/sim$id" > /dev/null
    row="| $id % |"
    for flag in "" --calibrate; do
      "$TREVO" "${OPTS[@]}" "$WORK/sim${id}_a.fa" "$WORK/sim${id}_b.fa" -d 2 $flag > "$WORK/out" 2> /dev/null
      row="$row $("$PY" "$EVAL" sim "$WORK/sim${id}_truth.tsv" trevo "$WORK/out" |
        "$PY" -c 'import json,sys; e=json.load(sys.stdin)["e3"]; print("%d / %d (%d fp)" % (e["found"], e["segments"], e["false_positives"]))') |"
    done
    echo "$row"
  done
else
  echo "(bench/simulate.py and bench/evaluate.py are not in this tree: the sensitivity rows are left out)"
fi
