#!/usr/bin/env bash
# What the E-values promise, with and without --calibrate:
#  1. random pairs (five pairs of 500 kb per composition, both strands, -E 10):
#     the alignments at E <= 10, 1 and 0.1, expected 50, 5 and 0.5 in all;
#  2. a genome against its reversed (not complemented) copy, where every
#     alignment is a chance hit (S. aureus COL, both strands);
#  3. the planted segments found at E <= 1e-3 on the simulated pairs of
#     bench/simulate.py, scored by bench/evaluate.py, with and without.
# Also the cost of the calibration (its first run; later runs read the cache).
#
# usage: bench/calibration.sh [GENOME.fasta.gz]   (default ../shared/data/COL.fasta.gz)
# BENCH_TOOLS=DIR takes simulate.py and evaluate.py from DIR instead of bench/.
# TREVO_OPTIONS="--fast" (or any options) measures every trevo run with them.
# Needs build/trevo (make) and python3; nothing is written into the project.
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/.." && pwd)
TREVO=$ROOT/build/trevo
GENOME=${1:-$ROOT/../shared/data/COL.fasta.gz}
WORK=$(mktemp -d /tmp/trevo-calibration-XXXXXX)
trap 'rm -rf "$WORK"' EXIT
export XDG_CACHE_HOME=$WORK/cache  # a fresh cache: the first calibration is measured
PY=${PYTHON:-python3}
[ -x "$TREVO" ] || { echo "build/trevo is missing: run make first" >&2; exit 1; }
read -r -a OPTS <<< "${TREVO_OPTIONS:-}"
[ ${#OPTS[@]} -gt 0 ] && echo "(every trevo run with: ${OPTS[*]})" && echo

# random.Random with a fixed seed: the same pairs on every machine
cat > "$WORK/random_pair.py" <<'PYEOF'
import random, sys
length, gc, seed, out = int(sys.argv[1]), float(sys.argv[2]), int(sys.argv[3]), sys.argv[4]
rng = random.Random(seed)
bases = "".join(rng.choices("ACGT", weights=[(1 - gc) / 2, gc / 2, gc / 2, (1 - gc) / 2], k=length))
with open(out, "w") as f:
    f.write(">random_%d\n" % seed)
    for i in range(0, length, 80):
        f.write(bases[i:i + 80] + "\n")
PYEOF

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
# seconds the report says the calibration took (empty when it read the cache)
measured() { sed -n 's/.*measured in \([0-9.]*\)s.*/\1/p' "$1" | head -1; }
add() { awk -v a="$1" -v b="$2" 'BEGIN { split(a, x, "\t"); split(b, y, "\t"); printf "%d\t%d\t%d", x[1] + y[1], x[2] + y[2], x[3] + y[3] }'; }
now() { date +%s.%N; }

echo "## Random pairs: 5 x (500 kb against 500 kb), both strands, -E 10 (expected 50 / 5 / 0.5)"
echo
echo "| GC | mode | E <= 10 | E <= 1 | E <= 0.1 | calibration (s) | lambda | K |"
echo "|---|---|---|---|---|---|---|---|"
for gc in 30 50 70; do
  plain="0	0	0"; calib="0	0	0"; cost=""
  for p in 1 2 3 4 5; do
    a=$WORK/gc${gc}_${p}a.fa; b=$WORK/gc${gc}_${p}b.fa
    "$PY" "$WORK/random_pair.py" 500000 "0.$gc" $((gc * 100 + 2 * p)) "$a"
    "$PY" "$WORK/random_pair.py" 500000 "0.$gc" $((gc * 100 + 2 * p + 1)) "$b"
    "$TREVO" "${OPTS[@]}" "$a" "$b" -d 3 -E 10 > "$WORK/out" 2> "$WORK/err"
    plain=$(add "$plain" "$(count "$WORK/out")")
    "$TREVO" "${OPTS[@]}" "$a" "$b" -d 3 -E 10 --calibrate > "$WORK/out" 2> "$WORK/err"
    calib=$(add "$calib" "$(count "$WORK/out")")
    s=$(measured "$WORK/err"); [ -n "$s" ] && cost="$cost${cost:+ }$s"
    lam=$(sed -n 's/^  calibrated lambda = \([^ ]*\).*/\1/p' "$WORK/err")
    k=$(sed -n 's/^  calibrated K      = \([^ ]*\).*/\1/p' "$WORK/err")
  done
  printf '| %s %% | ungapped | %s | %s | %s | | | |\n' "$gc" $plain
  printf '| %s %% | --calibrate | %s | %s | %s | %s | %s | %s |\n' "$gc" $calib "${cost:-cache}" "$lam" "$k"
done

echo
if [ -f "$GENOME" ]; then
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
if [ -f "$SIM" ] && [ -f "$EVAL" ]; then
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
